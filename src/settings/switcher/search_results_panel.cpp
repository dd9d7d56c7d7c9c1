/*
 * Paints the quick switcher's list by hand and turns mouse events into row numbers, with no child
 * widget for a row. The text and results given to setContent() decide which of four layouts
 * applies, and layoutOf() turns that choice into offsets. Painting, hit testing and the height
 * reported to the owner all read those offsets, so they agree as long as none of them computes its
 * own. The panel never changes its selection itself: it reports a hovered or clicked row through
 * the two callbacks and shows a new selection once setContent() brings it.
 */
#include "settings/switcher/search_results_panel.h"

#include "settings/logic/search_ranking.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tav::settings {

namespace {

// These heights are used both by layoutOf() to place the rows and by paintEvent() to place the
// texts around them, so changing one moves both together.
constexpr int kPadding = 6;
constexpr int kLineHeight = 40; // "Nothing named …" and "Type to find …"
constexpr int kHeadingHeight = 28;
constexpr int kFooterHeight = 33; // the divider and the hints

constexpr char32_t kEnterGlyph = 0xF25A;
constexpr char32_t kPlusGlyph = 0xF45E;

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later without an icon.
char32_t kindGlyph(model::HitKind kind)
{
    switch (kind) {
    case model::HitKind::brainstorm:
        return 0xF394;
    case model::HitKind::board:
        return 0xF1F2;
    case model::HitKind::folder:
        return 0xF2F8;
    case model::HitKind::space:
        return 0xF574;
    }
    // Reached only by a value outside the listed kinds, which then gets the brainstorm icon.
    return 0xF394;
}

} // namespace

// Either callback may be empty; both are tested before they are called.
SearchResultsPanel::SearchResultsPanel(
    std::function<void(int)> onHover, std::function<void(int)> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_onHover(std::move(onHover))
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("searchResultsPanel"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // select a row.
    setMouseTracking(true);
    // Keeps the corners outside the rounded card see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

// Stores a copy and asks for a repaint, but does not resize the panel: the owner has to read
// contentHeight() again after the content changes. A selection outside the rows is harmless to
// painting, as no row then matches it.
void SearchResultsPanel::setContent(const Content &content)
{
    m_content = content;
    update();
}

SwitcherPanelContent SearchResultsPanel::kind() const
{
    return switcherPanelContent(m_content.text, m_content.results);
}

// Worked out afresh on each call, so it cannot lag behind the content. With three results the rows
// start at 6 and end at 132, the footer starts at 138 and the height is 171. With three recent
// items the rows start at 34 and the height is 166, with no footer.
SearchResultsPanel::Layout SearchResultsPanel::layoutOf() const
{
    Layout layout;
    switch (kind()) {
    case SwitcherPanelContent::results:
        layout.top = kPadding;
        layout.rows = static_cast<int>(m_content.results.size());
        layout.footerTop = layout.top + layout.rows * kResultRowHeight + kPadding;
        layout.height = layout.footerTop + kFooterHeight;
        break;
    case SwitcherPanelContent::noResults:
        layout.top = kPadding + kLineHeight;
        layout.rowHeight = kCreateRowHeight;
        // The number of rows also switches off the mouse: with 0 rows rowAt() finds nothing. With
        // both rows the footer starts at 46 + 80 + 6 = 132; without them it starts at 52.
        layout.rows = m_content.canCreate ? 2 : 0;
        layout.footerTop = layout.top + layout.rows * kCreateRowHeight + kPadding;
        layout.height = layout.footerTop + kFooterHeight;
        break;
    case SwitcherPanelContent::recent:
        layout.top = kPadding + kHeadingHeight;
        layout.rows = static_cast<int>(m_content.results.size());
        layout.height = layout.top + layout.rows * kResultRowHeight + kPadding;
        break;
    // Leaves rows at 0 and footerTop at -1, so there is nothing to click and no footer to paint.
    case SwitcherPanelContent::empty:
        layout.height = kPadding * 2 + kLineHeight;
        break;
    }
    return layout;
}

int SearchResultsPanel::contentHeight() const
{
    return layoutOf().height;
}

// Does not check the row against the number of rows, so callers pass one from 0 to rows - 1. The
// second create row, for example, starts at 46 + 1 * 40 = 86.
QRect SearchResultsPanel::rowRect(int row) const
{
    const Layout layout = layoutOf();
    return QRect(
        kPadding, layout.top + row * layout.rowHeight, width() - 2 * kPadding, layout.rowHeight);
}

// Tests the same boxes that are painted. Rows touch each other, so -1 means the padding, a heading
// or message line, or the footer.
int SearchResultsPanel::rowAt(const QPoint &point) const
{
    const Layout layout = layoutOf();
    for (int row = 0; row < layout.rows; ++row)
        if (rowRect(row).contains(point))
            return row;
    return -1;
}

void SearchResultsPanel::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Reports a row only when it differs from the selection, so moving within the selected row
    // does not call the owner again and again.
    if (row >= 0 && row != m_content.selection && m_onHover)
        m_onHover(row);
}

void SearchResultsPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Remembers where the click began. A press of another button sets -1, which also cancels a
    // left click in progress.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
}

void SearchResultsPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const int row = rowAt(event->position().toPoint());
    // A click counts only if it is released on the row it began on, so dragging off a row cancels
    // it. The test for row >= 0 matters because a press and a release that both miss the rows
    // would otherwise match as -1 and -1.
    const bool open = event->button() == Qt::LeftButton && row >= 0 && row == m_pressedRow;
    // Reset before the callback, because no member may be touched once the callback has run.
    m_pressedRow = -1;
    if (open && m_onOpen) {
        auto onOpen = m_onOpen; // opening closes and may delete the panel
        onOpen(row);
    }
}

void SearchResultsPanel::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const ui::ThemePalette &p = theme.palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 px pen on whole pixels, which keeps the straight edges
    // sharp and the border inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(card, 12, 12);

    const Layout layout = layoutOf();
    const QFont small = ui::bodyFont(12);
    switch (kind()) {
    case SwitcherPanelContent::results:
        // layout.rows equals the number of results here, so at(row) stays in range.
        for (int row = 0; row < layout.rows; ++row)
            paintResultRow(
                painter, rowRect(row), m_content.results.at(row), row == m_content.selection);
        break;
    case SwitcherPanelContent::noResults:
        painter.setFont(small);
        painter.setPen(p.textSecondary);
        painter.drawText(QRectF(kPadding + 12, kPadding, width() - 2 * kPadding - 24, kLineHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(small).elidedText(
                nothingNamedText(m_content.text), Qt::ElideRight, width() - 2 * kPadding - 24));
        // Selection counts the create rows here: 0 is the brainstorm row and 1 the board row, the
        // same numbers that the callbacks receive.
        for (int row = 0; row < layout.rows; ++row)
            paintCreateRow(painter, rowRect(row), row, row == m_content.selection);
        break;
    case SwitcherPanelContent::recent: {
        QFont heading = ui::bodyFont(10.5, 600);
        heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(heading);
        painter.setPen(p.textMuted);
        painter.drawText(QRectF(kPadding + 10, kPadding, width(), kHeadingHeight),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RECENT"));
        for (int row = 0; row < layout.rows; ++row)
            paintResultRow(
                painter, rowRect(row), m_content.results.at(row), row == m_content.selection);
        break;
    }
    case SwitcherPanelContent::empty:
        painter.setFont(small);
        painter.setPen(p.textSecondary);
        painter.drawText(QRectF(kPadding + 12, kPadding, width(), kLineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Type to find a file or space."));
        break;
    }

    // Only the results and noResults layouts set footerTop; the others keep -1 and end without
    // hints.
    if (layout.footerTop >= 0) {
        painter.fillRect(QRectF(0, layout.footerTop, width(), 1), p.border);
        const QFont hintFont = ui::bodyFont(11);
        painter.setFont(hintFont);
        painter.setPen(p.textSecondary);
        double x = 14;
        for (const QString &hint : {QStringLiteral("↑↓ navigate"), QStringLiteral("↵ open"),
                 QStringLiteral("esc close")}) {
            painter.drawText(QRectF(x, layout.footerTop + 1, width(), kFooterHeight - 1),
                Qt::AlignLeft | Qt::AlignVCenter, hint);
            // Each hint starts 16 after the measured end of the one before, so the row follows the
            // font's real widths.
            x += QFontMetricsF(hintFont).horizontalAdvance(hint) + 16;
        }
    }
}

// Paints one item for both the results and the recent list: icon on the left, title above
// subtitle, and an Enter key cap on the right of the selected row. The texts get the width left
// between icon and cap.
void SearchResultsPanel::paintResultRow(
    QPainter &painter, const QRect &box, const SearchItem &item, bool selected)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const ui::ThemePalette &p = theme.palette;
    const bool searching = kind() == SwitcherPanelContent::results;
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.hover);
        painter.drawRoundedRect(QRectF(box), 8, 8);
    }
    // The kind's icon in a small rounded box.
    const QRectF iconBox(box.left() + 8, box.center().y() - 13 + 0.5, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.raised);
    painter.drawRoundedRect(iconBox, 6, 6);
    ui::drawGlyph(painter, iconBox, kindGlyph(item.kind), 14, p.textSecondary);

    double right = box.right() - 8;
    // The cap and its gap take 22 + 8 = 30 from the texts, so a long title is cut earlier while
    // its row is selected.
    if (selected) {
        const QRectF cap(right - 22, box.center().y() - 10 + 0.5, 22, 20);
        painter.setPen(QPen(p.border, 1));
        painter.setBrush(p.raised);
        painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        ui::drawGlyph(painter, cap, kEnterGlyph, 12, p.textSecondary);
        right = cap.left() - 8;
    }
    const double left = iconBox.right() + 10;
    const double width = std::max(0.0, right - left);

    // The title, its matching part bold.
    const QFont plain = ui::bodyFont(13);
    const QFont bold = ui::bodyFont(13, 700);
    // The title and subtitle offsets are fixed and fit kResultRowHeight; changing that height
    // means changing them too.
    const QRectF titleBox(left, box.top() + 4, width, 19);
    // Recent items are never highlighted. A result without a highlight is also drawn as one plain
    // title.
    const std::optional<TitleHighlight> highlight
        = searching ? titleHighlight(item.title, m_content.text) : std::nullopt;
    if (!highlight) {
        painter.setFont(plain);
        painter.setPen(p.text);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(plain).elidedText(item.title, Qt::ElideRight, width));
    } else {
        struct Piece
        {
            QString text;
            bool strong;
        };
        // Cuts the title before, at and after the match. For "My budget" with start 3 and length 3
        // the pieces are "My ", "bud" and "get". A match at either end leaves an empty piece,
        // which the loop skips.
        const Piece pieces[] = {{item.title.left(highlight->start), false},
            {item.title.mid(highlight->start, highlight->length), true},
            {item.title.mid(highlight->start + highlight->length), false}};
        double x = left;
        for (const Piece &piece : pieces) {
            if (piece.text.isEmpty())
                continue;
            const QFont &font = piece.strong ? bold : plain;
            const QFontMetricsF metrics(font);
            // Each piece is measured in its own font, since bold is wider, and gets only the room
            // that the earlier pieces left.
            const double room = left + width - x;
            if (room <= 0)
                break;
            const QString shown = metrics.elidedText(piece.text, Qt::ElideRight, room);
            painter.setFont(font);
            painter.setPen(piece.strong ? p.text : p.textSecondary);
            painter.drawText(QRectF(x, titleBox.top(), room, titleBox.height()),
                Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += metrics.horizontalAdvance(shown);
            // A shortened piece already ends in an ellipsis, so nothing may follow it.
            if (shown != piece.text)
                break;
        }
    }
    const QFont subtitleFont = ui::bodyFont(11);
    painter.setFont(subtitleFont);
    painter.setPen(p.textSecondary);
    painter.drawText(QRectF(left, box.top() + 22, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(subtitleFont).elidedText(searchItemSubtitle(item), Qt::ElideRight, width));
}

// Paints one of the two create rows: a plus, the label, the typed text in quotes, and the icon of
// the kind to be created at the right edge.
void SearchResultsPanel::paintCreateRow(QPainter &painter, const QRect &box, int row, bool selected)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const ui::ThemePalette &p = theme.palette;
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.hover);
        painter.drawRoundedRect(QRectF(box), 8, 8);
    }
    const QRectF iconBox(box.left() + 8, box.center().y() - 12 + 0.5, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.raised);
    painter.drawRoundedRect(iconBox, 6, 6);
    ui::drawGlyph(painter, iconBox, kPlusGlyph, 14, ui::effectiveAccentColor(theme));

    // The same code points that kindGlyph() returns for a brainstorm and a board; keep them in
    // step. Any row other than 0 is painted as the board.
    const char32_t kind = row == 0 ? 0xF394 : 0xF1F2;
    const double right = box.right() - 8 - 16;
    ui::drawGlyph(painter, QRectF(right, box.top(), 16, box.height()), kind, 14, p.textMuted);

    const QString label = row == 0 ? QStringLiteral("New brainstorm") : QStringLiteral("New board");
    const QFont labelFont = ui::bodyFont(13, 600);
    double x = iconBox.right() + 10;
    painter.setFont(labelFont);
    painter.setPen(p.text);
    painter.drawText(
        QRectF(x, box.top(), right - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += QFontMetricsF(labelFont).horizontalAdvance(label) + 8;
    const QFont queryFont = ui::bodyFont(12);
    // The label keeps its full width and the query gets the rest, up to 8 before the kind icon. In
    // a narrow panel the rest may be negative, hence the lower bound of 0.
    const double room = std::max(0.0, right - 8 - x);
    painter.setFont(queryFont);
    painter.setPen(p.textSecondary);
    painter.drawText(QRectF(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(queryFont).elidedText(
            QStringLiteral("“") + m_content.text.trimmed() + QStringLiteral("”"), Qt::ElideRight,
            room));
}

} // namespace tav::settings
