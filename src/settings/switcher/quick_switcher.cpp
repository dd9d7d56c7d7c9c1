/*
 * Runs a search field with a floating panel of results. Text changes go through onTextChanged,
 * which resets the selection and opens or redraws the panel; redrawPanel is the one place that
 * hands text, results and selection to it. Keys reach handleSwitcherKey through an event filter,
 * before the line edit sees them, and rows chosen in the panel come back through callbacks to
 * openSearchResult. The panel is a child of the window and not of the switcher, so the switcher
 * places, closes and deletes it itself. While it is open, a filter on the application watches for
 * presses elsewhere.
 */
#include "settings/switcher/quick_switcher.h"

#include "settings/logic/quick_search_state.h"
#include "settings/logic/switcher_rules.h"
#include "settings/switcher/search_results_panel.h"
#include "ui/buttons/tap_target.h"
#include "ui/inputs/search_field.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tav::settings {

namespace {

// Space between the field's lower edge and the panel: with the field 34 high, the panel starts 40
// below the field's top.
constexpr int kPanelGap = 6;

// The search shortcut's keys as bound now, at the end of the empty field.
class ShortcutBadge : public QWidget
{
public:
    explicit ShortcutBadge(const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("shortcutBadge"));
        // A press on the badge goes through to what lies under it, so it still works as a press on
        // the field.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString &text() const { return m_text; }

    QSize sizeHint() const override
    {
        // The text is fixed for the badge's lifetime, so the width is too. A text 30.4 wide gives
        // 31 + 12 = 43.
        const double w = QFontMetricsF(ui::bodyFont(10.5, 600)).horizontalAdvance(m_text);
        return QSize(static_cast<int>(std::ceil(w)) + 12, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.raised);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setFont(ui::bodyFont(10.5, 600));
        painter.setPen(theme.palette.textMuted);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A small circular button with a cross: empties the query, the panel stays open.
class ClearQueryButton : public ui::TapTarget
{
public:
    ClearQueryButton(std::function<void()> onTap, QWidget *parent = nullptr)
        : TapTarget(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("clearQueryButton"));
        setCursor(Qt::PointingHandCursor);
        // The field keeps the keyboard.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Clear"));
    }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isHovered() ? theme.palette.borderStrong : theme.palette.raised);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        ui::drawGlyph(painter, QRectF(rect()), 0xF59E, 11, theme.palette.textSecondary);
    }
};

} // namespace

// The search state and the focus requests are held by reference and must outlive the switcher. The
// current request count is taken as already seen, so requests made before construction do not open
// the panel.
QuickSwitcher::QuickSwitcher(QuickSearchState &state, const Notifier<int> &focusRequests,
    SwitcherActions actions, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_focusRequests(focusRequests)
    , m_lastFocusRequest(focusRequests.value())
    , m_actions(std::move(actions))
    , m_field(new ui::SearchField(switcherHint(), this))
{
    setObjectName(QStringLiteral("quickSwitcher"));
    setFocusProxy(m_field);
    setFixedHeight(34);
    m_field->lineEdit()->installEventFilter(this);
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, &QuickSwitcher::onTextChanged);
    connect(&m_focusRequests, &NotifierBase::changed, this, &QuickSwitcher::onFocusRequest);
    // Both may change while the panel is open; redrawPanel does nothing while it is closed.
    connect(&m_state.index(), &NotifierBase::changed, this, &QuickSwitcher::redrawPanel);
    connect(&m_state.recentResults(), &NotifierBase::changed, this, &QuickSwitcher::redrawPanel);
    // Puts a first badge in place without any bindings known; watchBindings then looks them up and
    // replaces the badge if its text differs.
    refreshTrailing();
    watchBindings();
}

QuickSwitcher::~QuickSwitcher()
{
    // The window owns the panel, so it would outlive the switcher, and its callbacks hold a
    // pointer to this object. If the window has already deleted it, the guarded pointer is null.
    if (m_panel)
        delete m_panel.data();
}

QString QuickSwitcher::text() const
{
    return m_field->text();
}

SearchResultsPanel *QuickSwitcher::panel() const
{
    return m_panel.data();
}

QList<SearchItem> QuickSwitcher::currentSearchResults() const
{
    return m_state.currentSearchResults(text());
}

int QuickSwitcher::selectableRowCount() const
{
    // Without a canCreate callback, creating counts as allowed; redrawPanel and openSearchResult
    // treat it the same way.
    const bool canCreate = !m_actions.canCreate || m_actions.canCreate();
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function.
    return settings::selectableRowCount(text(), currentSearchResults(), canCreate);
}

void QuickSwitcher::moveSearchSelection(int delta)
{
    // Counted anew at each move, as the results can change between two key presses.
    const int count = selectableRowCount();
    if (count == 0)
        return;
    m_selection = movedSearchSelection(m_selection, delta, count);
    redrawPanel();
}

void QuickSwitcher::openSearchResult(int row)
{
    // The row is an index into the results if there are any, else it names a create row. The list
    // is read again here, so a selection left over from a longer list is out of range and ignored.
    const QList<SearchItem> results = currentSearchResults();
    if (!results.isEmpty()) {
        if (row < 0 || row >= results.size())
            return;
        // A copy: closing the switcher clears the results.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const SearchItem item = results.at(row);
        // Closed first, so that the keyboard is given up before the opened item may want it.
        closeQuickSwitcher();
        if (m_actions.openItem)
            m_actions.openItem(item);
        return;
    }
    // Copied before the switcher closes, which empties the field.
    const QString query = text().trimmed();
    if (query.isEmpty())
        return;
    // A viewer is offered no create rows: nothing to open.
    if (m_actions.canCreate && !m_actions.canCreate())
        return;
    closeQuickSwitcher();
    // Without results, row 0 creates a brainstorm and any other row a board.
    if (row == 0) {
        if (m_actions.newBrainstorm)
            m_actions.newBrainstorm(query, this);
    } else if (m_actions.newBoard) {
        m_actions.newBoard(query, this);
    }
}

void QuickSwitcher::showSearchResults()
{
    if (m_panel) {
        redrawPanel();
        return;
    }
    // The panel hangs on the window because the switcher is only 34 high and would clip it. A
    // switcher without a parent is its own window and gets no panel.
    QWidget *host = window();
    if (!host || host == this)
        return;
    m_panelHost = host;
    m_panel = new SearchResultsPanel(
        [this](int row) {
            m_selection = row;
            redrawPanel();
        },
        [this](int row) { openSearchResult(row); }, host);
    // Lets eventFilter place the panel again when the window changes size.
    host->installEventFilter(this);
    // Any press beside the field and the panel closes it; the press goes on to its target.
    qApp->installEventFilter(this);
    // Content and geometry are set before the panel is shown, so that it does not appear empty or
    // in the wrong place.
    redrawPanel();
    m_panel->show();
    m_panel->raise();
    m_field->update();
}

void QuickSwitcher::hideSearchResults()
{
    if (!m_panel)
        return;
    // Both filters were installed by showSearchResults and are needed only while the panel is
    // open; the one on the line edit stays.
    qApp->removeEventFilter(this);
    if (m_panelHost)
        m_panelHost->removeEventFilter(this);
    SearchResultsPanel *panel = m_panel.data();
    // Cleared at once, so that panel() answers none and a new panel can open before the old one is
    // gone. The deletion itself waits, because this can run inside one of the panel's own
    // callbacks.
    m_panel.clear();
    panel->hide();
    panel->deleteLater();
    m_field->update();
}

void QuickSwitcher::closeQuickSwitcher()
{
    // If there was text, this runs onTextChanged, which redraws the panel but cannot open one for
    // an empty text.
    m_field->setText(QString());
    // Needed for a field that was already empty: no text change is reported then, and the
    // selection would stay where the arrow keys left it.
    m_selection = 0;
    hideSearchResults();
    // The window's keyboard, also while the window itself is not the active one (then hasFocus()
    // answers false, yet the keys go to the field when the window comes back).
    QLineEdit *edit = m_field->lineEdit();
    if (edit->hasFocus() || (window() && window()->focusWidget() == edit)) {
        if (m_actions.releaseFocus)
            m_actions.releaseFocus();
        else
            edit->clearFocus();
    }
}

bool QuickSwitcher::handleSwitcherKey(const QKeyEvent &event)
{
    // Repeats of a held key are not taken: holding Down moves the selection by one row, and
    // holding Enter opens one item.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
        moveSearchSelection(1);
        return true;
    case Qt::Key_Up:
        moveSearchSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openSearchResult(m_selection);
        return true;
    case Qt::Key_Escape:
        // Escape works in two steps. With "abc" in the field the first press empties it and leaves
        // the panel open, even if it was closed before; the second closes the panel and gives up
        // the keyboard.
        if (!text().isEmpty()) {
            m_field->setText(QString()); // selection 0, panel redrawn
            showSearchResults();
        } else {
            closeQuickSwitcher();
        }
        return true;
    default:
        return false;
    }
}

void QuickSwitcher::onTextChanged()
{
    // The old index belonged to the former results.
    m_selection = 0;
    refreshTrailing();
    if (m_panel)
        redrawPanel();
    else if (!text().isEmpty())
        showSearchResults();
}

void QuickSwitcher::refreshTrailing()
{
    const bool clear = !text().isEmpty();
    // The trailing widget changes only when the field turns from empty to filled or back: typing
    // "a" swaps in the clear button, going on to "ab" keeps it.
    if (clear == m_showsClear && m_field->trailing())
        return;
    m_showsClear = clear;
    if (clear) {
        m_field->setTrailing(new ClearQueryButton([this] {
            m_field->setText(QString());
            m_selection = 0;
            redrawPanel();
        }));
    } else {
        m_field->setTrailing(new ShortcutBadge(badgeText()));
    }
}

QString QuickSwitcher::badgeText() const
{
    return switcherBadgeText(m_bindings ? m_bindings->value() : ui::ShortcutBindings {});
}

QString QuickSwitcher::shownBadgeText() const
{
    // The class has no Q_OBJECT, so qobject_cast cannot tell it apart. While the clear button is
    // there the cast gives null.
    auto *badge = dynamic_cast<ShortcutBadge *>(m_field->trailing());
    return badge ? badge->text() : QString();
}

void QuickSwitcher::watchBindings()
{
    // Looked up again at construction, on show and on a change of parent, since the answer can
    // depend on where the switcher sits.
    const ui::ShortcutBindingsNotifier *bindings = ui::shortcutBindingsOf(this);
    if (bindings != m_bindings) {
        // Drops the former notifier's connection, so that its changes no longer reach this badge.
        // At the first call there is no connection yet and this does nothing.
        disconnect(m_bindingsConnection);
        m_bindings = bindings;
        if (m_bindings)
            m_bindingsConnection = connect(
                m_bindings.data(), &NotifierBase::changed, this, &QuickSwitcher::refreshBadge);
    }
    refreshBadge();
}

void QuickSwitcher::refreshBadge()
{
    // A new badge, so that the field lays it out at its new width.
    auto *badge = dynamic_cast<ShortcutBadge *>(m_field->trailing());
    // While the clear button is shown there is no badge to renew; refreshTrailing makes one with
    // the current text once the field is empty.
    if (badge && badge->text() != badgeText())
        m_field->setTrailing(new ShortcutBadge(badgeText()));
}

void QuickSwitcher::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchBindings();
}

void QuickSwitcher::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event only to the widget whose own parent changed. A move of some ancestor is
    // picked up by showEvent.
    if (event->type() == QEvent::ParentChange)
        watchBindings();
}

void QuickSwitcher::redrawPanel()
{
    if (!m_panel)
        return;
    SearchResultsPanel::Content content;
    content.text = text();
    content.results = currentSearchResults();
    content.selection = m_selection;
    content.canCreate = !m_actions.canCreate || m_actions.canCreate();
    // Has to come before placePanel, which takes the panel's height from its new content.
    m_panel->setContent(content);
    placePanel();
}

void QuickSwitcher::placePanel()
{
    if (!m_panel || !m_panelHost)
        return;
    // Mapped into the window, which is the panel's parent. A switcher 34 high at (100, 8) puts the
    // panel at (100, 48), as wide as the switcher.
    const QPoint at = mapTo(m_panelHost.data(), QPoint(0, height() + kPanelGap));
    m_panel->setGeometry(at.x(), at.y(), width(), m_panel->contentHeight());
}

void QuickSwitcher::onFocusRequest()
{
    const int now = m_focusRequests.value();
    // Only a rise is a request: 3 to 4 opens the panel, a fall back to 0 does not, and 0 to 1 does
    // again. The value is stored even while the switcher is hidden, so a request missed then is
    // not made up for later.
    const bool raised = now > m_lastFocusRequest;
    m_lastFocusRequest = now;
    if (!raised || !isVisible())
        return;
    m_field->lineEdit()->setFocus(Qt::ShortcutFocusReason);
    showSearchResults();
}

bool QuickSwitcher::isSearchShortcut(const QKeyEvent &event) const
{
    const ui::ShortcutBindingsNotifier *bindings = ui::shortcutBindingsOf(this);
    if (!bindings || event.isAutoRepeat())
        return false;
    // No match gives an empty optional, which compares unequal to the id below.
    const std::optional<QString> id = ui::matchShortcut(bindings->value(),
        model::ShortcutScope::global, ui::keyInputOf(event), /*textFieldFocused=*/true);
    return id == QLatin1String("global.search");
}

void QuickSwitcher::resizeEvent(QResizeEvent *)
{
    m_field->setGeometry(rect());
    placePanel();
}

bool QuickSwitcher::eventFilter(QObject *watched, QEvent *event)
{
    // While the panel is open, an event of the line edit that is not consumed passes here twice,
    // first through the application's filter and then through its own. What is done in this branch
    // must therefore bear being repeated.
    if (watched == m_field->lineEdit()) {
        if (event->type() == QEvent::KeyPress
            && handleSwitcherKey(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        // The search shortcut means the same in the field as anywhere else, though the field
        // would take some of its keys as editing keys (Ctrl+K deletes to the end of the line).
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && isSearchShortcut(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            // Qt sends ShortcutOverride first and, once that is accepted, the same key as a
            // KeyPress. Acting on the KeyPress alone runs the search shortcut once.
            if (event->type() == QEvent::KeyPress) {
                if (m_actions.searchShortcut)
                    m_actions.searchShortcut();
                else
                    showSearchResults();
            }
            return true;
        }
        // The switcher's keys are its own, not the shell's shortcuts.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down
                || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Accepting makes Qt deliver the key as an ordinary KeyPress, which
                // handleSwitcherKey then takes.
                event->accept();
                return true;
            }
        }
        // The press is not consumed, so the line edit still places its cursor. This also opens the
        // panel again when the field already has the keyboard.
        if (event->type() == QEvent::MouseButtonPress)
            showSearchResults();
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Tab or another control taking the keyboard ends the search; a window or a popup
            // coming in front leaves it as it is.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                hideSearchResults();
        }
    } else if (watched == m_panelHost && event->type() == QEvent::Resize) {
        placePanel();
    } else if (m_panel && event->type() == QEvent::MouseButtonPress) {
        // The application's filter sees events of every object. Those that are not widgets give
        // null, and widgets in other windows, such as dialogs, are left out by the window test. A
        // press on the window's own background does close the panel.
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && target->window() == m_panelHost && target != m_panel
            && !m_panel->isAncestorOf(target) && target != this && !isAncestorOf(target))
            hideSearchResults();
    }
    // The base answers false, so an event not consumed above goes on to its target.
    return QWidget::eventFilter(watched, event);
}

} // namespace tav::settings
