/*
 * Shows one checklist with a title edited in place, its progress and its item rows, and reports
 * the user's ticks, renames, additions and deletions through the callbacks in m_actions. The view
 * does not change m_checklist on such an action: new content comes in through setChecklist, which
 * fills the header and has rebuildItems match rows to items by id. m_shownTheme ties the two
 * directions together. Filling the rows sets it, forgetShown clears it before a callback runs, and
 * while it is set setChecklist skips a checklist equal to the shown one in the same theme.
 */
#include "boards/details/checklist_view.h"

#include "boards/details/detail_parts.h"
#include "boards/logic/task_detail_rules.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

// The items are rows of this kind, keyed by their item id.
class ChecklistItemRow : public QWidget
{
public:
    // The box and the delete button are built here but connected in rebuildItems, where the
    // callbacks are at hand. itemId stays as set here, so a row still matches its item after the
    // title or the tick has changed.
    ChecklistItemRow(const model::Subtask &item, QWidget *parent)
        : QWidget(parent)
        , itemId(item.id)
    {
        setObjectName(QStringLiteral("checklistItem"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *boxFrame = new QWidget(this);
        boxFrame->setFixedSize(22, 22);
        box = new QCheckBox(boxFrame);
        // Placed by hand in the middle of the frame: 2 + 18 + 2 = 22 px each way.
        box->setGeometry(2, 2, 18, 18);
        box->setChecked(item.isCompleted);
        row->addWidget(boxFrame);
        row->addSpacing(10);
        title = new QLabel(item.title, this);
        // Titles are typed text; plain format shows markup in them literally, where the label's
        // default could render it.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        row->addWidget(title, 1);
        remove = new DetailIconButton(0xF59E, QStringLiteral("Delete item"), {}, this);
        row->addWidget(remove);
        paint(item, ui::appThemeOf(this));
    }
    void paint(const model::Subtask &item, const ui::AppTheme &theme)
    {
        // Font and palette are set only when they change: either lays the row out again.
        QFont font = ui::bodyFont(13);
        font.setStrikeOut(item.isCompleted);
        if (title->font() != font)
            title->setFont(font);
        const QColor ink = item.isCompleted ? theme.palette.textMuted : theme.palette.text;
        if (title->palette().color(QPalette::WindowText) != ink) {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, ink);
            title->setPalette(palette);
        }
    }
    QString itemId;
    QCheckBox *box = nullptr;
    QLabel *title = nullptr;
    DetailIconButton *remove = nullptr;
};

} // namespace

ChecklistView::ChecklistView(const model::Checklist &checklist, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_checklist(checklist)
    , m_actions(std::move(actions))
    , m_title(new QLabel(this))
    , m_titleInput(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_delete(new DetailIconButton(0xF59E, QStringLiteral("Delete checklist"), {}, this))
    , m_progress(new ChecklistProgressBar(this))
    , m_progressGap(new QWidget(this))
    , m_items(new QVBoxLayout)
    , m_itemInput(new QLineEdit(this))
{
    setObjectName(QStringLiteral("checklistView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto *icon = new QLabel(ui::iconGlyph(0xF1F2), this);
    icon->setFont(ui::iconFont(14));
    icon->setObjectName(QStringLiteral("checklistIcon"));
    header->addWidget(icon);
    header->addSpacing(8);
    m_title->setObjectName(QStringLiteral("checklistTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->installEventFilter(this);
    header->addWidget(m_title, 1);
    m_titleInput->setObjectName(QStringLiteral("checklistTitleInput"));
    m_titleInput->installEventFilter(this);
    // The label and this input sit side by side in the header with the same stretch. A hidden
    // widget takes no room in a layout, so the one that is shown fills the place of both.
    m_titleInput->hide();
    header->addWidget(m_titleInput, 1);
    header->addSpacing(8);
    m_count->setObjectName(QStringLiteral("checklistCount"));
    header->addWidget(m_count);
    header->addSpacing(4);
    m_delete->setOnTap([this] {
        // Cleared before the callback, here and in the other actions, so that a checklist handed
        // back from within the callback is already shown in full.
        forgetShown();
        if (m_actions.deleteChecklist)
            m_actions.deleteChecklist(m_checklist.id);
    });
    header->addWidget(m_delete);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(m_progress);
    m_progressGap->setFixedHeight(12);
    column->addWidget(m_progressGap);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(4);
    // m_items was created without a parent; adding it to the column's layout hands over its
    // ownership.
    column->addLayout(m_items);
    column->addSpacing(8);
    m_itemInput->setObjectName(QStringLiteral("checklistItemInput"));
    m_itemInput->setPlaceholderText(QStringLiteral("Add an item"));
    connect(m_itemInput, &QLineEdit::returnPressed, this, &ChecklistView::addItem);
    column->addWidget(m_itemInput);

    connect(m_titleInput, &QLineEdit::returnPressed, this, &ChecklistView::commitTitle);
    applyTheme();
    // This first call does fill the view although m_checklist already equals the argument:
    // m_shownTheme is still empty, so the early return is not taken.
    setChecklist(checklist);
}

void ChecklistView::setChecklist(const model::Checklist &checklist)
{
    // A tick in another checklist hands every checklist over again: one that is as shown, in
    // the theme it was shown in, is left as it is.
    if (m_shownTheme && checklist == m_checklist && *m_shownTheme == ui::appThemeOf(this))
        return;
    m_checklist = checklist;
    m_title->setText(checklist.title);
    const QString count = checklistCountText(checklist);
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
    m_progress->setProgress(checklistDoneCount(checklist), int(checklist.items.size()));
    m_progress->setVisible(!checklist.items.isEmpty());
    // The gap is a widget and not layout spacing so that it can vanish with the bar; an empty
    // checklist leaves no 12 px hole.
    m_progressGap->setVisible(!checklist.items.isEmpty());
    rebuildItems();
}

void ChecklistView::forgetShown()
{
    // What is shown may have been changed here ahead of the write (a check box ticks itself): the
    // next checklist handed over is shown in full, even when it is the one shown before.
    m_shownTheme.reset();
}

void ChecklistView::rebuildItems()
{
    // The theme is looked up once for all rows: the look-up climbs the parents' properties.
    const ui::AppTheme theme = ui::appThemeOf(this);
    // Recorded before either path below, so both leave the view marked as shown.
    m_shownTheme = theme;
    // The same items in the same order (a tick, a renamed item): the rows take their items in
    // place and the list keeps its layout.
    if (m_items->count() == m_checklist.items.size()) {
        // Starts true, so an empty layout and an empty checklist count as the same and return at
        // once. Rows a, b, c against items a, c, b differ at the second id and go on to the
        // rebuild.
        bool same = true;
        for (int i = 0; i < m_items->count() && same; ++i) {
            // The cast is unchecked: only ChecklistItemRow widgets may be added to m_items.
            const auto *row = static_cast<ChecklistItemRow *>(m_items->itemAt(i)->widget());
            same = row && row->itemId == m_checklist.items[i].id;
        }
        if (same) {
            for (int i = 0; i < m_items->count(); ++i)
                showItem(static_cast<ChecklistItemRow *>(m_items->itemAt(i)->widget()),
                    m_checklist.items[i], theme);
            return;
        }
    }
    // Rows are kept by item id: an unchanged row keeps its widgets (and a pressed check box).
    QHash<QString, ChecklistItemRow *> rows;
    for (int i = 0; i < m_items->count(); ++i)
        if (auto *row = static_cast<ChecklistItemRow *>(m_items->itemAt(i)->widget()))
            rows.insert(row->itemId, row);
    // Deletes the layout's entries, not the rows: those are child widgets of this view and stay
    // reachable through the hash.
    while (m_items->count() > 0)
        delete m_items->takeAt(0);
    for (const model::Subtask &item : m_checklist.items) {
        // Taking the row out leaves in the hash just those without an item. With rows a, b, c and
        // items a, c, d, the rows a and c are reused, d is created and b is left over.
        ChecklistItemRow *row = rows.take(item.id);
        if (!row) {
            row = new ChecklistItemRow(item, this);
            const QString itemId = item.id;
            // clicked comes from the user and not from setChecked, so showItem can set the box
            // without reporting a tick. The id is captured by value because item is a reference
            // into a list that a later setChecklist replaces.
            connect(row->box, &QCheckBox::clicked, this, [this, itemId](bool checked) {
                forgetShown();
                if (m_actions.tick)
                    m_actions.tick(m_checklist.id, itemId, checked);
            });
            row->remove->setOnTap([this, itemId] {
                forgetShown();
                if (m_actions.deleteItem)
                    m_actions.deleteItem(m_checklist.id, itemId);
            });
        }
        showItem(row, item, theme);
        m_items->addWidget(row);
    }
    // Deferred, because this can run inside a callback started by the row's own delete button,
    // which must survive until its handler returns.
    for (ChecklistItemRow *gone : std::as_const(rows))
        gone->deleteLater();
}

// Takes a plain QWidget because the row class is local to this source; the widget passed must be a
// ChecklistItemRow.
void ChecklistView::showItem(
    QWidget *rowWidget, const model::Subtask &item, const ui::AppTheme &theme)
{
    auto *row = static_cast<ChecklistItemRow *>(rowWidget);
    row->title->setText(item.title);
    // Also sets back a box that ticked itself when the item handed over still has the former
    // state.
    if (row->box->isChecked() != item.isCompleted)
        row->box->setChecked(item.isCompleted);
    row->paint(item, theme);
}

// Searches the rows in the layout and gives null for an id that is not shown. The pointer is good
// only while that row exists; a later setChecklist may remove it.
QCheckBox *ChecklistView::checkBoxOf(const QString &itemId) const
{
    for (int i = 0; i < m_items->count(); ++i)
        if (auto *row = static_cast<ChecklistItemRow *>(m_items->itemAt(i)->widget()))
            if (row->itemId == itemId)
                return row->box;
    return nullptr;
}

DetailIconButton *ChecklistView::deleteButtonOf(const QString &itemId) const
{
    for (int i = 0; i < m_items->count(); ++i)
        if (auto *row = static_cast<ChecklistItemRow *>(m_items->itemAt(i)->widget()))
            if (row->itemId == itemId)
                return row->remove;
    return nullptr;
}

void ChecklistView::beginTitleEdit()
{
    if (m_editingTitle)
        return;
    m_editingTitle = true;
    // Filled from the checklist each time, so text left behind by a cancelled edit does not come
    // back.
    m_titleInput->setText(m_checklist.title);
    m_title->hide();
    m_titleInput->show();
    m_titleInput->setFocus(Qt::MouseFocusReason);
    // Lives for one edit: commitTitle and the Escape branch of eventFilter both dispose of it.
    m_clickAway = new ClickAwayWatcher(m_titleInput, [this] { commitTitle(); });
}

// Return, a click away and Tab can each lead here for the same edit; the flag lets the first one
// through and makes later calls do nothing.
void ChecklistView::commitTitle()
{
    if (!m_editingTitle)
        return;
    // Cleared before the input is hidden: hiding a focused field moves the focus, and eventFilter
    // would take that FocusOut for the user leaving an edit still in progress.
    m_editingTitle = false;
    if (m_clickAway)
        m_clickAway->deleteLater();
    // Passed on as typed, even when empty or unchanged. The label keeps the former title until
    // setChecklist brings another.
    const QString typed = m_titleInput->text();
    m_titleInput->hide();
    m_title->show();
    forgetShown();
    if (m_actions.rename)
        m_actions.rename(m_checklist.id, typed);
}

void ChecklistView::addItem()
{
    // Blank input is ignored and stays in the field; the trimming serves this test alone, and the
    // callback gets the text with its outer spaces.
    if (m_itemInput->text().trimmed().isEmpty())
        return;
    const QString typed = m_itemInput->text();
    m_itemInput->clear();
    // Keeps the keyboard in the field so that several items can be entered in a row.
    m_itemInput->setFocus(Qt::OtherFocusReason);
    forgetShown();
    if (m_actions.addItem)
        m_actions.addItem(m_checklist.id, typed);
}

bool ChecklistView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        beginTitleEdit();
        return true;
    }
    if (watched == m_titleInput && event->type() == QEvent::FocusOut && m_editingTitle) {
        // Tab away commits (a click away is the watcher's); the dialog closing does not.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Queued so that the focus change finishes before commitTitle hides the field. If the edit
        // has ended by then, commitTitle returns at its flag.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QTimer::singleShot(0, this, &ChecklistView::commitTitle);
    }
    if (watched == m_titleInput && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_editingTitle) {
        // Cancels without calling rename. The label was never changed, so showing it again is
        // enough, and returning true keeps Escape from travelling on to the parent widgets.
        m_editingTitle = false;
        if (m_clickAway)
            m_clickAway->deleteLater();
        m_titleInput->hide();
        m_title->show();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChecklistView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyTheme sets palettes on child widgets and not on this one, so it does not set off this
    // branch again.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

// Covers the header and the inputs only. The rows take their colours in rebuildItems, which the
// theme comparison in setChecklist lets through once the theme differs.
void ChecklistView::applyTheme()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    auto colour = [](QWidget *w, const QColor &c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };
    // The icon has no member and is found by object name; the name must stay equal to the one set
    // in the constructor, or the icon silently keeps its old colour.
    if (auto *icon = findChild<QLabel *>(QStringLiteral("checklistIcon")))
        colour(icon, theme.palette.textMuted);
    m_title->setFont(ui::bodyFont(13, 600));
    colour(m_title, theme.palette.text);
    m_count->setFont(ui::bodyFont(12));
    colour(m_count, theme.palette.textSecondary);
    styleDetailInput(m_titleInput, 13, 600, 6);
    styleDetailInput(m_itemInput, 13, 400, 8);
}

} // namespace tav::boards
