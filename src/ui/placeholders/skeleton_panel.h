#pragma once

#include <QWidget>

namespace tav::ui {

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

} // namespace tav::ui
