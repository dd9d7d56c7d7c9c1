#pragma once

#include <QWidget>

namespace tav::ui {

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
