/*
 * Draws the top bar and its New button, places the children by hand and opens the New menu. A
 * resize or a change of the current space's role runs relayout(), which asks topBarLayout() what
 * fits and leaves the wordmark flag for paintEvent(). A tap on the button opens the menu, and the
 * picked value goes through onMenuChoice() to the state. The bar and the switcher's actions keep
 * only a reference to the state, so it must outlive them.
 */
#include "app/shell/top_bar.h"

#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "app/shell/top_bar_layout.h"
#include "boards/dialogs/new_board_dialog.h"
#include "brainstorm/library/library_dialogs.h"
#include "settings/switcher/quick_switcher.h"
#include "ui/navigation/logo_mark.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tav::app {

namespace {

constexpr char32_t kPlusGlyph = 0xF45E;

constexpr double kNewButtonHeight = 34;

} // namespace

NewItemButton::NewItemButton(std::function<void()> onTap, QWidget *parent)
    : ui::TapTarget(std::move(onTap), parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(static_cast<int>(kNewButtonHeight));
}

void NewItemButton::setShowLabel(bool show)
{
    if (m_showLabel == show)
        return;
    m_showLabel = show;
    // The size hint depends on the label, so a layout that holds the button has to ask for it
    // again.
    updateGeometry();
    update();
}

QSize NewItemButton::sizeHint() const
{
    // Without the label the width is 2 * 9 + 14 = 32; with it, 2 * 14 + 14 + 6 = 48 plus the width
    // of the word. paintEvent() uses the same padding, icon size, gap and font, so change both
    // together or the word gets cut off.
    const double padding = m_showLabel ? 14 : 9;
    double width = 2 * padding + 14;
    if (m_showLabel)
        width += 6 + QFontMetricsF(ui::bodyFont(13, 600)).horizontalAdvance(QStringLiteral("New"));
    return QSize(qCeil(width), static_cast<int>(kNewButtonHeight));
}

void NewItemButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards on each side puts the 1 px line on whole pixels, which keeps the
    // outline sharp and inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (isHovered())
        painter.fillPath(outline, theme.palette.hover);
    painter.setPen(QPen(theme.palette.borderStrong, 1));
    painter.drawPath(outline);
    const double padding = m_showLabel ? 14 : 9;
    ui::drawGlyph(
        painter, QRectF(padding, 0, 14, height()), kPlusGlyph, 14, theme.palette.textSecondary);
    if (m_showLabel) {
        painter.setFont(ui::bodyFont(13, 600));
        painter.setPen(theme.palette.textSecondary);
        painter.drawText(QRectF(padding + 14 + 6, 0, width(), height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("New"));
    }
}

namespace {

// What the quick switcher does in the application: it opens through the state and creates in
// the current space.
settings::SwitcherActions switcherActions(AppState &state, std::function<void()> releaseFocus)
{
    settings::SwitcherActions actions;
    // Asked at each call rather than stored, so the answer follows the stores' present state.
    actions.canCreate = [&state] { return state.stores().canEdit(); };
    actions.openItem = [&state](const settings::SearchItem &item) { state.openSearchItem(item); };
    actions.newBrainstorm = [&state](const QString &name, QWidget *context) {
        // Checked here as well, so creating does not rest on canCreate having been asked just
        // before.
        if (state.stores().canEdit())
            brainstorm::openNewBrainstormDialog(context, state.stores(), std::nullopt, name);
    };
    // The dialog of New → New board, with the query as the name; like there, the board it
    // makes is listed, not opened.
    actions.newBoard = [&state](const QString &name, QWidget *context) {
        if (state.stores().canEdit())
            boards::NewBoardDialog::open(context, state.stores(), name);
    };
    actions.releaseFocus = std::move(releaseFocus);
    actions.searchShortcut = [&state] { state.requestSearchFocus(); };
    return actions;
}

} // namespace

// The children get the bar as their parent and Qt deletes them with it, so the member pointers own
// nothing.
TopBar::TopBar(AppState &state, QWidget *parent, std::function<void()> releaseFocus)
    : QWidget(parent)
    , m_state(state)
    , m_logo(new ui::LogoMark(20, ui::appThemeOf(this).palette.text, this))
    , m_switcher(new settings::QuickSwitcher(state.quickSearch(), state.searchFocusRequests(),
          switcherActions(state, std::move(releaseFocus)), this))
    , m_newButton(new NewItemButton([this] { showNewItemMenu(); }, this))
{
    setFixedHeight(static_cast<int>(kTopBarHeight));
    m_switcher->setObjectName(QStringLiteral("quickSwitcherBox"));
    m_newButton->setObjectName(QStringLiteral("newItemButton"));
    // With the bar as the receiver, Qt drops the connection when the bar is destroyed.
    connect(&m_state.stores().currentSpaceRole(), &NotifierBase::changed, this, &TopBar::relayout);
}

QWidget *TopBar::quickSwitcherBox() const
{
    return m_switcher;
}

QSize TopBar::sizeHint() const
{
    return QSize(1000, static_cast<int>(kTopBarHeight));
}

void TopBar::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Centres the switcher and the button as one row, without regard to the logo. For a bar 1000 wide,
// inner is 968 and the switcher 368; with a button of 68 the row is 368 + 8 + 68 = 444 and starts
// at (1000 - 444) / 2 = 278.
void TopBar::relayout()
{
    const double inner = width() - 2 * kTopBarSidePadding;
    const TopBarLayout layout = topBarLayout(inner);
    // Shown whatever the role: joining and making team spaces are always offered.
    m_newButton->setShowLabel(layout.showNewLabel);
    // Measured only after setShowLabel(), because the hint's width depends on the label.
    const int buttonWidth = m_newButton->sizeHint().width();
    const int gap = 8;
    const int switcherWidth = static_cast<int>(layout.quickSwitcherWidth);
    const int rowWidth = switcherWidth + gap + buttonWidth;
    const int left = (width() - rowWidth) / 2;
    const int top = (height() - 34) / 2;
    m_switcher->setGeometry(left, top, switcherWidth, 34);
    m_newButton->setGeometry(left + switcherWidth + gap, top, buttonWidth, 34);
    m_logo->move(static_cast<int>(kTopBarSidePadding), (height() - 20) / 2);
    m_logo->setColor(ui::appThemeOf(this).palette.text);
    m_showWordmark = layout.showWordmark;
    // The wordmark is painted by the bar itself, so moving the children would not be enough to
    // show or remove it.
    update();
}

void TopBar::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    // Set at each paint too, so a repaint after a theme change recolours the logo without a
    // relayout.
    m_logo->setColor(theme.palette.text);
    QPainter painter(this);
    painter.fillRect(rect(), theme.palette.bar);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), theme.palette.border);
    if (m_showWordmark) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(ui::headingFont(15, 700));
        painter.setPen(theme.palette.text);
        // The word starts at 16 + 20 + 9 = 45, after the padding, the logo and a gap. The box ends
        // 1 px early so that the word is centred above the border line.
        painter.drawText(QRectF(kTopBarSidePadding + 20 + 9, 0, 200, height() - 1),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("tavrino"));
    }
}

void TopBar::showNewItemMenu()
{
    // The menu is placed by the button's position on the screen, so a hidden button opens none.
    if (!m_newButton->isVisible())
        return;
    const QPoint anchor = m_newButton->mapToGlobal(QPoint(0, m_newButton->height() + 6));
    QList<ui::MenuEntry> entries;
    // Brainstorms and boards only where the user may edit.
    if (m_state.stores().canEdit())
        entries = {{0xF394, QStringLiteral("New brainstorm"), QStringLiteral("brainstorm")},
            {0xF1F2, QStringLiteral("New board"), QStringLiteral("board")}};
    entries.append({ui::icons::link, QStringLiteral("Join a team space…"), QStringLiteral("join")});
    entries.append({ui::icons::users, QStringLiteral("New space…"), QStringLiteral("space")});
    ui::showEntryMenu(this, anchor, entries, ui::MenuEntryStyle::newMenu,
        [guard = QPointer<TopBar>(this)](const QString &value) {
            // Nothing opens when the bar went away while the menu was open.
            if (guard && guard->isVisible())
                guard->onMenuChoice(value);
        });
}

void TopBar::onMenuChoice(const QString &value)
{
    // The value is handed on unread, so a new menu entry needs no change here.
    m_state.newItemRequested(value, this);
}

} // namespace tav::app
