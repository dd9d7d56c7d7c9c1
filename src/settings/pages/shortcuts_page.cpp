/*
 * Draws the Shortcuts page and keeps its rows in step with the search text, the selected scope and
 * the stored settings. A new search text or a tap on a tab leads to rebuildList, which replaces
 * the whole list widget. A change of the settings leads only to refreshRows, which pushes new
 * state into the rows already there. rebuildList ends in refreshRows too, because new rows do not
 * yet know their bindings. The pointers in m_rows belong to the widget in m_list, so the two are
 * replaced together.
 */
#include "settings/pages/shortcuts_page.h"

#include "settings/logic/settings_notifier.h"
#include "settings/logic/shortcut_conflicts.h"
#include "settings/pages/shortcut_row.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_services.h"
#include "ui/inputs/search_field.h"
#include "ui/layout/wrap_layout.h"
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tav::settings {

using model::ShortcutScope;

namespace {

constexpr char32_t kResetGlyph = 0xF491; // rotate-ccw

// The bindings in force, straight from the record shown (never a step behind it).
ui::ShortcutBindings activeBindings(const SettingsServices &services)
{
    return ui::effectiveShortcutBindings(services.settings->value());
}

} // namespace

ScopeTab::ScopeTab(ShortcutScope scope, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_scope(scope)
{
    setCursor(Qt::PointingHandCursor);
    // Taken once here; a later change of highlight does not touch the size.
    setFixedSize(ScopeTab::sizeHint());
}

void ScopeTab::setHighlighted(bool highlighted)
{
    // refreshRows calls this for every tab on each change, so a tab that stays as it was skips the
    // repaint.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QSize ScopeTab::sizeHint() const
{
    // Measured in the bold weight even while the label is drawn plain, so that highlighting a tab
    // does not shift its neighbours. A label 41.2 wide gives 42 + 24 = 66.
    const double label
        = QFontMetricsF(ui::bodyFont(12, 700)).horizontalAdvance(shortcutScopeLabel(m_scope));
    return QSize(static_cast<int>(std::ceil(label)) + 24, 30);
}

void ScopeTab::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the one-pixel border falls on whole pixels and is not
    // cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_highlighted) {
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.hover);
        painter.drawRoundedRect(box, 8, 8);
    } else if (isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.palette.hover);
        painter.drawRoundedRect(box, 8, 8);
    }
    painter.setFont(ui::bodyFont(12, m_highlighted ? 700 : 400));
    painter.setPen(m_highlighted ? theme.palette.text : theme.palette.textSecondary);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, shortcutScopeLabel(m_scope));
}

ResetAllButton::ResetAllButton(std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
{
    setFixedSize(ResetAllButton::sizeHint());
}

void ResetAllButton::setActive(bool active)
{
    // The same flag decides acceptsTaps and the hover background, so the cursor has to change
    // along with it.
    m_active = active;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize ResetAllButton::sizeHint() const
{
    const double label
        = QFontMetricsF(ui::bodyFont(12)).horizontalAdvance(QStringLiteral("Reset all"));
    // Left margin, glyph, gap, label, right margin: a label 50.3 wide gives 85.3, rounded up to
    // 86. paintEvent repeats the first three numbers, so change them in both places.
    return QSize(static_cast<int>(std::ceil(8 + 13 + 6 + label + 8)), 30);
}

void ResetAllButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_active && isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.palette.hover);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor color = m_active ? theme.palette.text : theme.palette.textMuted;
    ui::drawGlyph(painter, QRectF(8, 0, 13, height()), kResetGlyph, 13, color);
    painter.setFont(ui::bodyFont(12));
    painter.setPen(color);
    // The text starts at 27, right after the glyph and its gap; being left-aligned, it does not
    // depend on the width given here.
    painter.drawText(QRectF(8 + 13 + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Reset all"));
}

ShortcutsPage::ShortcutsPage(
    SettingsServices &services, std::function<void()> close, QWidget *parent)
    : SettingsPage(QStringLiteral("Shortcuts"),
        QStringLiteral("Click a shortcut, then press the new keys."), services.settings,
        std::move(close), parent)
    , m_services(services)
    , m_search(new ui::SearchField(QStringLiteral("Find a shortcut")))
    , m_resetAll(new ResetAllButton([this] { m_services.settings->resetAllShortcuts(); }))
    , m_listHolder(new QWidget)
{
    setObjectName(QStringLiteral("shortcutsPage"));
    addHeaderAction(m_resetAll);

    auto *controls = new QWidget;
    auto *controlsLayout = new ui::WrapLayout(12, 12, controls);
    // The field was created without a parent in the initializer list, before this container
    // existed.
    m_search->setParent(controls);
    m_search->setFixedWidth(240);
    controlsLayout->addWidget(m_search);
    auto *tabs = new QWidget(controls);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    // The tabs follow the order of the enum's values. Each callback copies its scope, as the loop
    // variable is gone by the time of a tap.
    for (const ShortcutScope scope : model::enumValues<ShortcutScope>()) {
        auto *tab = new ScopeTab(
            scope, [this, scope] { selectScope(scope); }, tabs);
        m_tabs << tab;
        tabRow->addWidget(tab);
    }
    controlsLayout->addWidget(tabs);
    addBlock(controls);

    // The holder keeps the list's place among the page's blocks while rebuildList swaps the widget
    // inside it.
    auto *holderLayout = new QVBoxLayout(m_listHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    addBlock(m_listHolder);
    // The controls and the list sit closer than two blocks.
    blocks()->setSpacing(16);

    // Only the search text rebuilds the list. A settings change keeps the row widgets, so storing
    // or resetting a binding does not destroy the row it came from.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &ShortcutsPage::rebuildList);
    connect(m_services.settings, &NotifierBase::changed, this, &ShortcutsPage::refreshRows);
    // Has to come after the tabs and the holder's layout are set up, since it uses both.
    rebuildList();
}

ShortcutRow *ShortcutsPage::row(const QString &actionId) const
{
    // Looks only among the rows now in the list, so an action hidden by the search or the tab
    // gives null.
    for (ShortcutRow *r : m_rows)
        if (r->def().id == actionId)
            return r;
    return nullptr;
}

QString ShortcutsPage::emptyText() const
{
    return m_emptyText;
}

void ShortcutsPage::selectScope(ShortcutScope scope)
{
    // Set before the text is cleared, because the rebuild that clearing sets off already reads it.
    // Calling rebuildList in that case as well would build the list twice.
    m_scope = scope;
    if (!m_search->text().isEmpty())
        m_search->setText(QString()); // rebuilds the list
    else
        rebuildList();
}

void ShortcutsPage::rebuildList()
{
    // deleteLater keeps the old list alive until the event loop runs again, so it is taken out of
    // the layout and hidden now; otherwise both lists would show for a moment.
    if (m_list) {
        m_listHolder->layout()->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
    }
    m_rows.clear();
    const QList<ui::ShortcutDef> shown = shownShortcuts(m_search->text(), m_scope);
    if (shown.isEmpty()) {
        m_emptyText = noShortcutsText(m_search->text());
        m_list = new ui::TextBlock(
            m_emptyText, ui::bodyFont(12), 1.4,
            [](const ui::AppTheme &t) { return t.palette.textSecondary; }, Qt::AlignLeft,
            m_listHolder);
    } else {
        m_emptyText.clear();
        auto *card = new SettingsCard(0, std::nullopt, m_listHolder);
        // Dividers go between rows only: three rows get two, before the second and the third.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i > 0)
                card->column()->addWidget(new SettingsDivider(card));
            auto *shortcutRow = new ShortcutRow(shown[i], m_services, card);
            m_rows << shortcutRow;
            card->column()->addWidget(shortcutRow);
        }
        m_list = card;
    }
    m_listHolder->layout()->addWidget(m_list);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_list->show();
    refreshRows();
}

void ShortcutsPage::refreshRows()
{
    // A search of spaces alone does not count as searching here, so the selected tab stays
    // highlighted.
    const bool searching = !m_search->text().trimmed().isEmpty();
    for (ScopeTab *tab : m_tabs)
        tab->setHighlighted(!searching && tab->scope() == m_scope);
    const model::UserSettings &settings = m_services.settings->value();
    m_resetAll->setActive(!settings.shortcutOverrides.isEmpty());
    const ui::ShortcutBindings active = activeBindings(m_services);
    // Worked out from all bindings in force and not just the listed ones, so a row can be marked
    // although the action it clashes with is not in the list.
    const QSet<QString> duplicates = duplicateBindingIds(active);
    for (ShortcutRow *r : m_rows) {
        const QString &id = r->def().id;
        // An action without an entry in force falls back to its default. It counts as overridden
        // once the settings hold an entry for it, even one equal to the default.
        r->setState({active.value(id, r->def().defaultBinding),
            settings.shortcutOverrides.contains(id), duplicates.contains(id), searching});
    }
}

} // namespace tav::settings
