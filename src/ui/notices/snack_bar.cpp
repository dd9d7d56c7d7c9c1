/*
 * Floats a message over a window without any layout: the bar is a direct child that measures its
 * wrapped text, places itself and follows the window's resizes through an event filter.
 * showSnackBar first retires the bar found by currentSnackBar, then creates the new one and starts
 * its timer. A retired bar is still a child until its deferred deletion runs, so the "leaving"
 * property marks it as gone for lookups.
 */
#include "ui/notices/snack_bar.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace tav::ui {

namespace {

constexpr int kPadding = 12;
constexpr int kBottomMargin = 24;
constexpr char kObjectName[] = "snackBar";

// The height of 10000 is just room enough to wrap into; the flags must match those in paintEvent,
// or the measured box would not fit the drawn text.
QRectF textBox(int width, const QString &text)
{
    const QFontMetricsF metrics(bodyFont(12));
    return metrics.boundingRect(
        QRectF(0, 0, width - 2 * kPadding, 10000), Qt::TextWordWrap | Qt::AlignCenter, text);
}

} // namespace

SnackBar::SnackBar(const QString &text, int width, QWidget *window)
    : QWidget(window)
    , m_text(text)
    , m_width(width)
{
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
    place();
}

QSize SnackBar::sizeHint() const
{
    // One line counts as at least 16 high, so the smallest bar is 16 + 2 * 12 = 40.
    const double textHeight = std::max(16.0, textBox(m_width, m_text).height());
    return QSize(m_width, qCeil(textHeight) + 2 * kPadding);
}

void SnackBar::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // For a 200 x 40 bar in an 800 x 600 window this gives x = 300 and y = 600 - 24 - 40 = 536.
    const QSize size = SnackBar::sizeHint();
    setGeometry((window->width() - size.width()) / 2,
        window->height() - kBottomMargin - size.height(), size.width(), size.height());
    raise();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, theme.palette.bar);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(path);
    painter.setFont(bodyFont(12));
    painter.setPen(theme.palette.text);
    painter.drawText(QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding),
        Qt::TextWordWrap | Qt::AlignCenter, m_text);
}

SnackBar *currentSnackBar(const QWidget *context)
{
    if (!context)
        return nullptr;
    for (SnackBar *bar : context->window()->findChildren<SnackBar *>(
             QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        if (!bar->property("leaving").toBool())
            return bar;
    return nullptr;
}

SnackBar *showSnackBar(QWidget *context, const QString &text, int milliseconds, int width)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    if (SnackBar *old = currentSnackBar(context)) {
        old->setProperty("leaving", true);
        old->hide();
        old->deleteLater();
    }
    auto *bar = new SnackBar(text, width, window);
    bar->show();
    QPointer<SnackBar> guard(bar);
    // With the bar as the timer's context, deleting it early cancels the callback. If the timeout
    // still reaches a replaced bar, hiding and deleting it again does no harm.
    QTimer::singleShot(milliseconds, bar, [guard] {
        if (!guard)
            return;
        guard->setProperty("leaving", true);
        guard->hide();
        guard->deleteLater();
    });
    return bar;
}

} // namespace tav::ui
