#pragma once

// Holds the view of the current zoom. A new view fades in while scaling from 1.06 (zooming out)
// or 0.94 (zooming in) to 1 over 220 ms as the old one fades out.

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace tav::week {

class ZoomSwitcher : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;

    explicit ZoomSwitcher(QWidget *parent = nullptr);

    // Shows the view in place of the current one (which goes), animated when asked and shown.
    void setView(QWidget *view, bool zoomingOut, bool animate);
    QWidget *view() const { return m_view; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    void finishAnimation();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_view;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_zoomingOut = true;
    double m_progress = 1;
    QVariantAnimation m_animation;
};

} // namespace tav::week
