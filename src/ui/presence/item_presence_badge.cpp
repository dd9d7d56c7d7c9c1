/*
 * Turns a list of viewers into a strip of overlapping dots and a delayed tooltip. Replacing the
 * list resizes, shows or hides the widget and repaints it. Size and painting cap the list at
 * three, while the tooltip goes through the whole of it. Entering starts a one-shot timer whose
 * timeout shows the names; leaving stops it.
 */
#include "ui/presence/item_presence_badge.h"
#include "ui/text/plain_text.h"

#include <QPainter>
#include <QToolTip>

namespace tav::ui {

namespace {

constexpr int kDot = 9;
constexpr int kStep = 6;
constexpr int kShown = 3;

QString firstWordOf(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

} // namespace

ItemPresenceBadge::ItemPresenceBadge(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_hover.setSingleShot(true);
    m_hover.setInterval(400);
    connect(&m_hover, &QTimer::timeout, this, &ItemPresenceBadge::showTip);
    setViewers({});
}

void ItemPresenceBadge::setViewers(const QList<Viewer> &viewers)
{
    m_viewers = viewers;
    setFixedSize(ItemPresenceBadge::sizeHint());
    setVisible(!viewers.isEmpty());
    update();
}

void ItemPresenceBadge::setRingColor(const QColor &ring)
{
    m_ring = ring;
    update();
}

QString ItemPresenceBadge::tooltipText() const
{
    QStringList names;
    for (const Viewer &viewer : m_viewers)
        names.append(firstWordOf(viewer.name));
    return names.join(QStringLiteral(", "));
}

QSize ItemPresenceBadge::sizeHint() const
{
    const int n = int(std::min<qsizetype>(m_viewers.size(), kShown));
    if (n == 0)
        return {0, 0};
    // Each dot after the first adds only the step: three viewers give 2 * 6 + 9 = 21, and a longer
    // list stays at 21.
    return {(n - 1) * kStep + kDot, kDot};
}

void ItemPresenceBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const int n = int(std::min<qsizetype>(m_viewers.size(), kShown));
    for (int i = 0; i < n; ++i) {
        const QRectF dot(i * kStep, 0, kDot, kDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_ring);
        painter.drawEllipse(dot);
        painter.setBrush(m_viewers[i].color);
        // The inset leaves a centre 5 wide. Dots go left to right, so each later ring covers the
        // right part of the dot before it.
        painter.drawEllipse(dot.adjusted(2, 2, -2, -2));
    }
}

void ItemPresenceBadge::enterEvent(QEnterEvent *event)
{
    m_hover.start();
    QWidget::enterEvent(event);
}

void ItemPresenceBadge::leaveEvent(QEvent *event)
{
    m_hover.stop();
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void ItemPresenceBadge::showTip()
{
    // The list may have been emptied while the timer was running.
    if (!m_viewers.isEmpty())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), plainTooltip(tooltipText()), this);
}

} // namespace tav::ui
