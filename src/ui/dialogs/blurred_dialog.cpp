/*
 * Covers a window with a child widget that shows a blurred picture of it, centres the content and
 * holds the keyboard focus until it is closed. showBlurredDialog() is the way in: it constructs
 * the dialog, lets the builder make the content, shows and raises it, then places the focus. Event
 * filters on the window and the content keep size and position right. Dialogs can be stacked in
 * one window, and close() hands the focus back before it reports the result.
 */
#include "ui/dialogs/blurred_dialog.h"

#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tav::ui {

BlurredDialog::BlurredDialog(
    QWidget *window, bool dismissible, DialogResult onClosed, DialogBarrier barrier)
    : QWidget(window)
    , m_dismissible(dismissible)
    , m_onClosed(std::move(onClosed))
    , m_barrier(barrier)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Given the focus only when the content takes none; a click on the barrier leaves the
    // keyboard where it was in the content.
    setFocusPolicy(Qt::TabFocus);
    // Taken before the dialog gets the focus, so that close() can return it. The QPointer turns
    // null if that widget is deleted meanwhile.
    m_previousFocus = QApplication::focusWidget();
    // The window as it is now, blurred once.
    const double ratio = window->devicePixelRatioF();
    // The dialog is not shown yet, so grab() leaves it out of the picture. The sigma is scaled to
    // device pixels: 7 at a ratio of 2 becomes 14.
    if (barrier.blurSigma > 0)
        m_backdrop = blurredBackdrop(window->grab().toImage(), barrier.blurSigma * ratio);
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget *, QWidget *now) { keepFocusInside(now); });
}

void BlurredDialog::setContent(QWidget *content)
{
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->installEventFilter(this);
    placeContent();
    content->show();
}

void BlurredDialog::placeContent()
{
    if (!m_content)
        return;
    // The dialog's own size has the last word, even over the content's minimum. A 480 x 900
    // content in an 800 x 600 window becomes 480 x 600 at (160, 0).
    const QSize size
        = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(this->size());
    m_content->resize(size);
    m_content->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void BlurredDialog::close(std::optional<QVariant> value)
{
    if (m_closed)
        return;
    // Set before hiding and moving the focus, because both can lead back into this object:
    // keepFocusInside() must no longer pull the focus in, and a second close() must do nothing.
    m_closed = true;
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // Deletion waits for the event loop, so the dialog still exists while the callback and the
    // event handler that called close() finish.
    deleteLater();
    if (m_onClosed) {
        auto onClosed = std::move(m_onClosed);
        onClosed(std::move(value));
    }
}

void BlurredDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // After a window resize the same picture is stretched to the new size, not grabbed again.
        painter.drawImage(QRectF(rect()), m_backdrop);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * m_barrier.opacity)));
}

void BlurredDialog::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when not dismissible, so the press does not travel on to the window. A press
    // that the content lets through also arrives here and counts as one on the barrier.
    event->accept();
    if (m_dismissible && event->button() == Qt::LeftButton)
        close();
}

void BlurredDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_dismissible)
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BlurredDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeContent();
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // No layout manages the content, so a changed size hint, such as from a text that now
        // wraps, takes effect only through this call.
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

bool BlurredDialog::isTopmost() const
{
    const QWidget *host = parentWidget();
    if (!host)
        return true;
    // Siblings are kept in stacking order: the last open dialog is the one on top.
    const QObjectList &siblings = host->children();
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        const auto *dialog = qobject_cast<const BlurredDialog *>(*it);
        // A closed dialog stays among the children until its deferred deletion, so it has to be
        // skipped.
        if (dialog && !dialog->m_closed && dialog->isVisible())
            return dialog == this;
    }
    return true;
}

QList<QWidget *> BlurredDialog::tabStops() const
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the dialog. Widgets with a focus proxy are left out, as the focus would go to the proxy
    // instead.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isEnabled() && w->isVisibleTo(this))
            stops.append(w);
    }
    return stops;
}

bool BlurredDialog::focusNextPrevChild(bool next)
{
    // Tab and Backtab go round the dialog's own controls, never to what lies behind it.
    const QList<QWidget *> stops = tabStops();
    // Returning true counts as handled, so Tab does not move on to the window behind.
    if (stops.isEmpty())
        return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = next ? 0 : stops.size() - 1;
    // Adding the size keeps the index from going negative: with three stops, Backtab from 0 gives
    // (0 - 1 + 3) % 3 = 2. If the focus is on none of the stops, Tab starts at the first and
    // Backtab at the last.
    if (at >= 0)
        to = (at + (next ? 1 : -1) + stops.size()) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void BlurredDialog::keepFocusInside(QWidget *now)
{
    // Only the topmost dialog holds on to the focus; dialogs beneath it leave it alone, so that
    // two of them never hand it back and forth.
    if (m_closed || !now || now == this || isAncestorOf(now) || now->window() != window()
        || !isTopmost())
        return;
    if (m_content)
        m_content->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

BlurredDialog *showBlurredDialog(QWidget *context, const DialogBuilder &builder,
    DialogResult onClosed, bool dismissible, DialogBarrier barrier)
{
    QWidget *window = context->window();
    auto *dialog = new BlurredDialog(window, dismissible, std::move(onClosed), barrier);
    dialog->setContent(builder ? builder(*dialog) : nullptr);
    dialog->show();
    dialog->raise();
    // Content that accepts no focus, or no content at all, leaves the dialog itself as the
    // receiver, so Escape still arrives here.
    if (dialog->content() && dialog->content()->focusPolicy() != Qt::NoFocus)
        dialog->content()->setFocus(Qt::OtherFocusReason);
    else
        dialog->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace tav::ui
