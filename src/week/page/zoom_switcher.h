#pragma once

// Holds the view of the current zoom. A new view fades in while scaling from 1.06 (zooming out)
// or 0.94 (zooming in) to 1 over 220 ms as the old one fades out. The two pictures the fade
// draws are painted into buffers kept from one switch to the next while the page is shown, so
// that a month step does not allocate and clear two page-sized pictures anew; they are made
// (and their memory touched) while idle after the first frame, so that the first switch does
// not pay for them either.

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
    // True when the fade's two buffers are there at the current size.
    bool buffersReady() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Paints the view, its background and children, into the picture (made anew only for
    // another size), as QWidget::grab would.
    static void takePicture(QWidget *view, QPixmap &picture);
    // Makes the fade's buffers at the current size, after the frame being painted.
    void prepareBuffersSoon();

    QPointer<QWidget> m_view;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_fading = false; // the pictures are shown in place of the view
    bool m_buffersPending = false;
    bool m_zoomingOut = true;
    double m_progress = 1;
    QVariantAnimation m_animation;
};

} // namespace tav::week
