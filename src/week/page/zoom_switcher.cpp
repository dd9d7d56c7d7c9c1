#include "week/page/zoom_switcher.h"

#include "ui/motion/curves.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace tav::week {

ZoomSwitcher::ZoomSwitcher(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, &ZoomSwitcher::finishAnimation);
}

void ZoomSwitcher::setView(QWidget *view, bool zoomingOut, bool animate)
{
    QWidget *old = m_view;
    m_animation.stop();
    const bool play = animate && old && isVisible() && width() > 0 && height() > 0;
    if (play)
        takePicture(old, m_outgoing);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_view = view;
    view->setParent(this);
    // The view covers the switcher, which is then never painted itself: the view's first paint
    // tells when the page has drawn a frame.
    view->installEventFilter(this);
    view->setGeometry(rect());
    if (!play) {
        m_fading = false;
        m_progress = 1;
        view->show();
        update();
        return;
    }
    m_zoomingOut = zoomingOut;
    takePicture(view, m_incoming);
    m_fading = true;
    // The pictures move while the live view waits hidden under them.
    view->hide();
    m_progress = 0;
    m_animation.start();
}

void ZoomSwitcher::finishAnimation()
{
    m_animation.stop();
    m_fading = false;
    m_progress = 1;
    if (m_view)
        m_view->show();
    update();
}

namespace {

// Gives the picture the size (a new one only for another size); true when it was made anew.
bool sizePicture(QPixmap &picture, const QSize &size, qreal ratio)
{
    if (picture.size() == size && picture.devicePixelRatio() == ratio)
        return false;
    picture = QPixmap(size);
    picture.setDevicePixelRatio(ratio);
    return true;
}

} // namespace

void ZoomSwitcher::prepareBuffersSoon()
{
    if (m_buffersPending)
        return;
    m_buffersPending = true;
    QTimer::singleShot(0, this, [this] {
        m_buffersPending = false;
        if (!isVisible() || m_fading || width() <= 0 || height() <= 0)
            return;
        const qreal ratio = devicePixelRatioF();
        // Filled once, so that the memory is there before the first switch needs it.
        for (QPixmap *picture : {&m_outgoing, &m_incoming})
            if (sizePicture(*picture, size() * ratio, ratio))
                picture->fill(Qt::transparent);
    });
}

void ZoomSwitcher::takePicture(QWidget *view, QPixmap &picture)
{
    const qreal ratio = view->devicePixelRatioF();
    sizePicture(picture, view->size() * ratio, ratio);
    // A view that paints every pixel of its own covers what the picture held before.
    if (!view->testAttribute(Qt::WA_OpaquePaintEvent))
        picture.fill(Qt::transparent);
    view->render(&picture, QPoint(), QRegion(view->rect()),
        QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
}

void ZoomSwitcher::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden page keeps no pictures.
    finishAnimation();
    m_outgoing = {};
    m_incoming = {};
}

void ZoomSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

bool ZoomSwitcher::buffersReady() const
{
    const QSize wanted = size() * devicePixelRatioF();
    return m_outgoing.size() == wanted && m_incoming.size() == wanted;
}

bool ZoomSwitcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_view && !m_fading && !buffersReady())
        prepareBuffersSoon();
    return QWidget::eventFilter(watched, event);
}

void ZoomSwitcher::paintEvent(QPaintEvent *)
{
    if (!m_fading)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double out = ui::cubicCurve(0.55, 0.055, 0.675, 0.19).valueForProgress(m_progress);
    const double in = ui::easeOutCubicCurve().valueForProgress(m_progress);
    if (!m_outgoing.isNull()) {
        painter.setOpacity(1 - out);
        painter.drawPixmap(0, 0, m_outgoing);
    }
    if (in <= 0)
        return; // the new view is not seen yet
    const double from = m_zoomingOut ? 1.06 : 0.94;
    const double scale = from + (1 - from) * in;
    painter.setOpacity(in);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.drawPixmap(0, 0, m_incoming);
}

} // namespace tav::week
