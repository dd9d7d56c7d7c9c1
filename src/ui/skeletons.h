#pragma once

#include <QWidget>

namespace tav::ui {

// Loading placeholders made of pulsing blocks.

// A framed box: fill, 1 px border, corner radius, optionally the themed border and the card
// shadows (drawn into its margin).
class SkeletonPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Fill { page, panel, bar };
    SkeletonPanel(Fill fill, double radius, bool floating, QWidget *parent = nullptr);

    // A floating panel keeps this margin around its box for the shadows (its layout adds it).
    static constexpr int kShadowMargin = 64;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    double m_radius;
    bool m_floating;
};

// One board column placeholder: at most 280 wide.
class BoardColumnSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit BoardColumnSkeleton(QWidget *parent = nullptr);
};

// A board placeholder: three 300 wide columns.
class BoardSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit BoardSkeleton(int leftInset = 80, QWidget *parent = nullptr);
};

// The whole-window placeholder while the sign-in state is being checked: the top bar, three
// columns and the floating sidebar strip.
class AppSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit AppSkeleton(QWidget *parent = nullptr);

    // The floating strip (for tests and the gallery).
    QWidget *strip() const { return m_strip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_bar;
    QWidget *m_columns;
    QWidget *m_strip;
};

} // namespace tav::ui
