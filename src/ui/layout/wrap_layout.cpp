/*
 * A flow layout that uses one routine, arrange, both to measure and to place, so the height
 * reported for a width matches the lines later drawn. The layout owns its items from addItem until
 * takeAt hands them back. Items that report themselves empty, such as hidden widgets, take neither
 * space nor a gap.
 */
#include "ui/layout/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace tav::ui {

WrapLayout::WrapLayout(int horizontalGap, int verticalGap, QWidget *parent)
    : QLayout(parent)
    , m_horizontalGap(horizontalGap)
    , m_verticalGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    // The qualified call makes plain that no override runs during destruction. Only the items are
    // deleted here; their widgets are left to their parent.
    while (QLayoutItem *item = WrapLayout::takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int WrapLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller, who must delete the item.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void WrapLayout::clear()
{
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion of the widget waits for the event loop, so it is hidden now to avoid
            // lingering on screen.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

int WrapLayout::heightForWidth(int width) const
{
    // The height of 0 is harmless, as arrange breaks lines by width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    // The widest and the tallest single item are enough, because in the narrowest case each item
    // gets its own line.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const
{
    // One line of everything.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        if (width > 0)
            width += m_horizontalGap;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    int used = 0;
    qsizetype lineStart = 0;
    while (lineStart < m_items.size()) {
        // The items of this line.
        int lineWidth = 0;
        int lineHeight = 0;
        qsizetype end = lineStart;
        for (; end < m_items.size(); ++end) {
            const QLayoutItem *item = m_items[end];
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            const int next
                = lineWidth == 0 ? hint.width() : lineWidth + m_horizontalGap + hint.width();
            // With width 100, gap 8 and items 40, 40 and 30 wide, the line grows to 40, then 88;
            // 126 is too much, so the third wraps. The first item is accepted even when too wide,
            // which ensures that every pass moves forward.
            if (lineWidth > 0 && next > area.width())
                break;
            lineWidth = next;
            lineHeight = std::max(lineHeight, hint.height());
        }
        if (place) {
            int x = area.x();
            for (qsizetype i = lineStart; i < end; ++i) {
                QLayoutItem *item = m_items[i];
                if (item->isEmpty())
                    continue;
                const QSize hint = item->sizeHint();
                // Items keep their hinted size; a 10 high one on a 20 high line is moved down by
                // 5.
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), hint));
                x += hint.width() + m_horizontalGap;
            }
        }
        // A line of only empty items has no height and adds no gap.
        if (lineHeight > 0) {
            // Measured to the bottom of the line, without the gap below: two 20 high lines with
            // gap 6 use 46, not 52.
            used = y + lineHeight - area.y();
            y += lineHeight + m_verticalGap;
        }
        lineStart = end;
    }
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

} // namespace tav::ui
