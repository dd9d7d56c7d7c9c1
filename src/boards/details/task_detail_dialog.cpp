/*
 * Shows one task in a modal box where its parts are edited in place, with the comments beside
 * them. An edit goes to m_writer as a function from the current task to the changed one; a change
 * in the stores then calls refresh(), which copies the new state into the widgets. As refresh()
 * can come at any moment, it updates widgets in place, so that open editors and typed text survive
 * it. Checklists further down get their views over later turns of the event loop. When the task
 * disappears from the store, the dialog closes itself.
 */
#include "boards/details/task_detail_dialog.h"

#include "base/clock.h"
#include "boards/cards/label_colors.h"
#include "boards/details/checklist_view.h"
#include "boards/details/comments_panel.h"
#include "boards/details/detail_parts.h"
#include "boards/details/label_picker.h"
#include "boards/logic/card_face_rules.h"
#include "boards/logic/mentions.h"
#include "boards/logic/task_detail_rules.h"
#include "model/repositories/stores.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_card.h"
#include "ui/layout/wrap_layout.h"
#include "ui/presence/pointer_follower.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace tav::boards {

namespace {

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// A section of the left column: the gap above it and its content.
QWidget *section(int gapAbove, QVBoxLayout *&body)
{
    auto *widget = new QWidget;
    // The layout is handed back through body, so that the caller can go on filling the section.
    body = new QVBoxLayout(widget);
    body->setContentsMargins(0, gapAbove, 0, 0);
    body->setSpacing(8);
    return widget;
}

// The due date box: the date and, when overdue, "overdue", red then.
class DeadlineBox : public ui::TapTarget
{
public:
    explicit DeadlineBox(std::function<void()> onTap)
        : TapTarget(std::move(onTap))
    {
        setObjectName(QStringLiteral("deadlineBox"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QString &text, bool overdue)
    {
        m_text = text;
        m_overdue = overdue;
        update();
    }
    const QString &text() const { return m_text; }
    bool overdue() const { return m_overdue; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        const QColor red = QColor::fromRgba(kDangerRed);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Being overdue colours both the outline and the text; the red is fixed and doesn't come
        // from the theme.
        painter.setPen(QPen(m_overdue ? red : theme.palette.border, 1));
        painter.setBrush(theme.palette.raised);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setFont(ui::bodyFont(13));
        painter.setPen(m_overdue ? red : theme.palette.text);
        const QRectF textRect(12, 0, width() - 24, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_text);
        if (!m_overdue)
            return;
        // Measured before the font changes to the smaller one, as the date was drawn in the
        // larger. A date 60 px wide puts the word at 12 + 60 + 8 = 80.
        const double after = 12 + painter.fontMetrics().horizontalAdvance(m_text) + 8;
        painter.setFont(ui::bodyFont(11));
        painter.drawText(QRectF(after, 0, width() - after, height()),
            Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("overdue"));
    }

private:
    QString m_text;
    bool m_overdue = false;
};

QIcon glyphIcon(char32_t glyph, const QColor &color)
{
    // 30 by 30 device pixels at a ratio of 2 make an icon of 15 by 15 logical pixels, which stays
    // sharp on dense screens.
    QPixmap pixmap(QSize(30, 30));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    ui::drawGlyph(painter, QRectF(0, 0, 15, 15), glyph, 15, color);
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// Builds every widget first, then connects the stores, and only then styles and fills the widgets,
// since applyTheme() and refresh() reach into all parts of the dialog. commands may be null: the
// writer then gets an empty runner.
TaskDetailDialog::TaskDetailDialog(model::Stores &stores, const QString &taskId,
    TaskDetailHooks hooks, std::function<void()> close, BoardCommands *commands, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_commands(commands)
    , m_writer(stores, taskId, commands ? commands->taskRunner() : WriteRunner())
    , m_hooks(std::move(hooks))
    , m_closeDialog(std::move(close))
{
    setObjectName(QStringLiteral("taskDetailDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    buildHeader(column);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildLeftColumn(), 1);
    auto *divider = new QWidget(this);
    // applyTheme() looks this line up by its name to colour it, so the two names must agree.
    divider->setObjectName(QStringLiteral("commentsDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    body->addWidget(divider);
    CommentsPanel::Actions actions;
    actions.add = [this](const QString &typed) {
        // Without an account hook the comment goes to the writer with no account.
        return m_writer.addComment(
            typed, m_hooks.account ? m_hooks.account() : std::optional<CommentAccount>());
    };
    actions.edit
        = [this](const QString &id, const QString &typed) { m_writer.editComment(id, typed); };
    actions.remove = [this](const QString &id) {
        // The function given to apply() refers to this handler's own arguments, so it can only be
        // used during the call. The same goes for the like captures further down.
        m_writer.apply([&](const model::Task &t) { return removeComment(t, id); });
    };
    actions.timeLabel = [this](const DateTime &time) { return timeLabelOf(time); };
    actions.memberColor = m_hooks.memberColor;
    m_comments = new CommentsPanel(actions, this);
    m_comments->setFixedWidth(kCommentsWidth);
    body->addWidget(m_comments);
    column->addLayout(body, 1);

    // The four sources feed different parts: the task itself, the board in the breadcrumb, the
    // label chips, and the members used by the comments.
    for (const NotifierBase *source : std::initializer_list<const NotifierBase *> {
             &stores.tasks(), &stores.boards(), &stores.tags(), &stores.currentSpace()})
        connect(source, &NotifierBase::changed, this, &TaskDetailDialog::refresh);
    applyTheme();
    refresh();
    if (m_hooks.overlay)
        m_hooks.overlay(this, taskId);
    // The whole box follows the pointer for co-workers, also over the controls inside it.
    if (m_hooks.cursor)
        (new ui::PointerFollower(this, m_hooks.cursor))->setFollowWithButtons(false);
    // Co-workers learn that the task is open once the dialog has drawn its first frame.
    QTimer::singleShot(0, this, [this] {
        // The task may have vanished or the dialog may have been closed before this turn came;
        // nothing is announced then.
        if (!m_task || m_closing || !isVisible())
            return;
        // Set even if there is no opened hook. The destructor reads it, so closed() isn't sent for
        // a dialog that never got as far as this.
        m_announced = true;
        if (m_hooks.opened)
            m_hooks.opened(m_writer.taskId());
    });
}

TaskDetailDialog::~TaskDetailDialog()
{
    if (m_announced && m_hooks.closed) {
        // After the frame: never during a disposal.
        QTimer::singleShot(0, [closed = m_hooks.closed, id = taskId()] { closed(id); });
    }
}

void TaskDetailDialog::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 16, 14);
    header->setSpacing(8);
    m_breadcrumb = new QLabel(this);
    m_breadcrumb->setObjectName(QStringLiteral("taskBreadcrumb"));
    // Names of boards and tasks are shown as typed, even if they look like markup.
    m_breadcrumb->setTextFormat(Qt::PlainText);
    m_breadcrumb->setFont(ui::bodyFont(12));
    m_breadcrumb->setMinimumWidth(40);
    // With the Ignored policy a long breadcrumb doesn't widen the dialog; it gets the room left
    // beside the close button, though no less than 40 px.
    m_breadcrumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_breadcrumb, 1);
    m_close = new DetailIconButton(
        0xF59E, QStringLiteral("Close"),
        [this] {
            if (m_closeDialog)
                m_closeDialog();
        },
        this);
    m_close->setObjectName(QStringLiteral("taskDetailClose"));
    header->addWidget(m_close);
    column->addLayout(header);
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("headerLine"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    column->addWidget(line);
}

// Builds all sections once, without the task's data. refresh() later fills them and decides which
// are visible, so the order in the column is fixed here.
QWidget *TaskDetailDialog::buildLeftColumn()
{
    m_left = new QScrollArea(this);
    m_left->setObjectName(QStringLiteral("taskDetailLeft"));
    m_left->setFrameShape(QFrame::NoFrame);
    m_left->setWidgetResizable(true);
    m_left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_left->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);

    // Title.
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("taskTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter() watches for the release and opens the title
    // edit.
    m_title->installEventFilter(this);
    column->addWidget(m_title);
    m_titleInput = new QLineEdit(content);
    m_titleInput->setObjectName(QStringLiteral("taskTitleInput"));
    m_titleInput->setPlaceholderText(QStringLiteral("Title"));
    // The filter sees Escape and the loss of focus here, both of which commit the title.
    m_titleInput->installEventFilter(this);
    m_titleInput->hide();
    connect(m_titleInput, &QLineEdit::returnPressed, this, &TaskDetailDialog::commitTitle);
    column->addWidget(m_titleInput);

    // Action bar.
    column->addSpacing(16);
    auto *bar = new QWidget(content);
    auto *chips = new ui::WrapLayout(8, 8, bar);
    m_completeChip = new DetailActionChip(
        0xF20B, QStringLiteral("complete"), [this] { toggleCompletion(); }, bar);
    m_completeChip->setObjectName(QStringLiteral("completeChip"));
    m_addChip = new DetailActionChip(
        0xF45E, QStringLiteral("add"), [this] { openAddMenu(); }, bar);
    m_addChip->setObjectName(QStringLiteral("addChip"));
    m_labelsChip = new DetailActionChip(
        0xF521, QStringLiteral("labels"), [this] { openLabelPicker(); }, bar);
    m_labelsChip->setObjectName(QStringLiteral("labelsChip"));
    m_dateChip = new DetailActionChip(
        0xF1D2, QStringLiteral("date"), [this] { openDatePicker(); }, bar);
    m_dateChip->setObjectName(QStringLiteral("dateChip"));
    for (QWidget *chip : {static_cast<QWidget *>(m_completeChip), static_cast<QWidget *>(m_addChip),
             static_cast<QWidget *>(m_labelsChip), static_cast<QWidget *>(m_dateChip)})
        chips->addWidget(chip);
    column->addWidget(bar);

    // Labels.
    QVBoxLayout *sectionBody = nullptr;
    // sectionBody is pointed at a new layout by each call of section(), so what belongs to a
    // section must be added before the next call.
    m_labelsSection = section(20, sectionBody);
    m_labelsSection->setObjectName(QStringLiteral("labelsRow"));
    auto *labelsHost = new QWidget(m_labelsSection);
    m_labelChips = new ui::WrapLayout(8, 8, labelsHost);
    sectionBody->addWidget(labelsHost);
    column->addWidget(m_labelsSection);

    // Due date.
    m_dateSection = section(24, sectionBody);
    m_dateSection->setObjectName(QStringLiteral("dateSection"));
    m_dateHeader = new DetailSectionHeader(0xF1D2, QStringLiteral("// date"), m_dateSection);
    m_dateHeader->setRemoveAction(
        [this] { m_writer.apply([](const model::Task &t) { return clearDeadline(t); }); });
    sectionBody->addWidget(m_dateHeader);
    // refresh() casts m_dateBox back to DeadlineBox without a check, so no other kind of widget
    // may be put here.
    m_dateBox = new DeadlineBox([this] { openDatePicker(); });
    sectionBody->addWidget(m_dateBox);
    column->addWidget(m_dateSection);

    // Priority.
    m_prioritySection = section(24, sectionBody);
    m_prioritySection->setObjectName(QStringLiteral("prioritySection"));
    sectionBody->addWidget(
        new DetailSectionHeader(0xF2E5, QStringLiteral("// priority"), m_prioritySection));
    auto *priorityRow = new QHBoxLayout;
    priorityRow->setSpacing(8);
    // A click only writes the priority; which chip looks selected is decided by refresh() from the
    // stored task.
    for (const QString &priority : kPriorities) {
        auto *chip = new PriorityChip(
            priority,
            [this, priority] {
                m_writer.apply([&](const model::Task &t) { return setPriority(t, priority); });
            },
            m_prioritySection);
        chip->setObjectName(QStringLiteral("priority-") + priority);
        m_priorityChips << chip;
        priorityRow->addWidget(chip, 1);
    }
    sectionBody->addLayout(priorityRow);
    column->addWidget(m_prioritySection);

    // Description.
    QWidget *description = section(24, sectionBody);
    m_descriptionHeader
        = new DetailSectionHeader(0xF11C, QStringLiteral("// description"), description);
    sectionBody->addWidget(m_descriptionHeader);
    m_descriptionBox = new QLabel(description);
    m_descriptionBox->setObjectName(QStringLiteral("descriptionBox"));
    m_descriptionBox->setTextFormat(Qt::PlainText);
    m_descriptionBox->setWordWrap(true);
    m_descriptionBox->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_descriptionBox->setMinimumHeight(120);
    m_descriptionBox->setCursor(Qt::PointingHandCursor);
    m_descriptionBox->installEventFilter(this);
    sectionBody->addWidget(m_descriptionBox);
    m_descriptionEditor = new QWidget(description);
    auto *editor = new QVBoxLayout(m_descriptionEditor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    m_descriptionInput = new QPlainTextEdit(m_descriptionEditor);
    m_descriptionInput->setObjectName(QStringLiteral("descriptionInput"));
    m_descriptionInput->setPlaceholderText(QStringLiteral("Description …"));
    // Tab moves on to the links below instead of typing a tab into the description.
    m_descriptionInput->setTabChangesFocus(true);
    m_descriptionInput->installEventFilter(this);
    editor->addWidget(m_descriptionInput);
    auto *links = new QHBoxLayout;
    links->setSpacing(16);
    m_descriptionSave
        = new ui::TextLinkButton(QStringLiteral("save"), [this] { saveDescription(); });
    m_descriptionSave->setObjectName(QStringLiteral("descriptionSave"));
    m_descriptionCancel
        = new ui::TextLinkButton(QStringLiteral("cancel"), [this] { cancelDescription(); });
    m_descriptionCancel->setObjectName(QStringLiteral("descriptionCancel"));
    m_descriptionCancel->setColorRole(
        [](const ui::AppTheme &theme) { return theme.palette.textMuted; });
    links->addWidget(m_descriptionSave);
    links->addWidget(m_descriptionCancel);
    links->addStretch(1);
    editor->addLayout(links);
    // The box and the editor take turns: while m_editingDescription is set the editor is visible,
    // otherwise the box.
    m_descriptionEditor->hide();
    sectionBody->addWidget(m_descriptionEditor);
    column->addWidget(description);

    // Checklists.
    m_checklists = new QVBoxLayout;
    m_checklists->setContentsMargins(0, 0, 0, 0);
    m_checklists->setSpacing(0);
    // This spacer holds the room of checklists whose views are still to come, so that the scroll
    // range doesn't grow in jumps.
    m_checklistsWaiting = new QWidget(content);
    m_checklistsWaiting->setObjectName(QStringLiteral("checklistsWaiting"));
    m_checklistsWaiting->hide();
    m_checklists->addWidget(m_checklistsWaiting);
    column->addLayout(m_checklists);
    column->addStretch(1);
    m_left->setWidget(content);
    // Needed again after setWidget(), which switches the automatic background on.
    content->setAutoFillBackground(false);
    return m_left;
}

// Reads the task from the store and copies it into the widgets. It runs for a change of any of the
// four connected sources, also when this task is untouched, so the steps that cost more first
// check whether something differs.
void TaskDetailDialog::refresh()
{
    if (m_closing)
        return;
    std::optional<model::Task> task;
    for (const model::Task &t : m_stores.tasks().value()) {
        if (t.id == taskId()) {
            task = t;
            break;
        }
    }
    // m_task is a copy that stays the same until the next refresh, so the handlers can read it
    // without following the store.
    m_task = task;
    if (!m_task) {
        closeSoon();
        return;
    }
    const model::Task &t = *m_task;
    const bool done = t.completedAt.has_value();
    m_breadcrumb->setText(taskBreadcrumb(t, m_stores.boards().value()));
    // Only the label gets the new title. An open title input keeps what was typed, even if the
    // title changes elsewhere meanwhile.
    m_title->setText(t.title);
    const ui::AppTheme theme = ui::appThemeOf(this);
    // A style sheet set again polishes the widget again: only a changed one is set.
    const auto setStyle = [](QWidget *w, const QString &style) {
        if (w->styleSheet() != style)
            w->setStyleSheet(style);
    };
    setStyle(m_title,
        QStringLiteral("QLabel { font-family: \"%1\"; font-size: 18px;"
                       " font-weight: 700; color: %2; text-decoration: %3; }")
            .arg(QLatin1String(ui::kHeadingFontFamily),
                (done ? theme.palette.textMuted : theme.palette.text).name(QColor::HexArgb),
                done ? QLatin1String("line-through") : QLatin1String("none")));
    m_completeChip->set(done ? 0xF1F1 : 0xF20B,
        done ? QStringLiteral("completed") : QStringLiteral("complete"), done);

    refreshLabels();

    // The box keeps its last text while the task has no deadline; the whole section is hidden
    // then.
    m_dateSection->setVisible(t.deadline.has_value());
    if (t.deadline)
        static_cast<DeadlineBox *>(m_dateBox)->set(deadlineText(*t.deadline), isOverdue());

    // The section can also be shown on request from the add menu, which sets m_showPriority before
    // the task has a priority.
    m_prioritySection->setVisible(showsPrioritySection(t, m_showPriority));
    for (PriorityChip *chip : std::as_const(m_priorityChips))
        chip->setSelected(chip->priority() == t.priority);

    const bool described = t.description && !t.description->isEmpty();
    // The remove action exists only while there is a description; otherwise the header gets an
    // empty function.
    m_descriptionHeader->setRemoveAction(described ? std::function<void()>([this] {
        // The edit is ended before the removal. If it stayed open, keepTypedText() would write the
        // typed text back when the dialog closes.
        m_editingDescription = false;
        m_descriptionEditor->hide();
        m_descriptionBox->show();
        m_writer.apply([](const model::Task &task) { return removeDescription(task); });
    })
                                                   : std::function<void()>());
    // A missing and an empty description look the same: the prompt in the muted colour.
    m_descriptionBox->setText(described ? *t.description : QStringLiteral("Add description …"));
    setStyle(m_descriptionBox,
        QStringLiteral("QLabel#descriptionBox { background: %1;"
                       " color: %2; border-radius: 8px;"
                       " padding: 12px; }")
            .arg(theme.palette.raised.name(QColor::HexArgb),
                (described ? theme.palette.text : theme.palette.textMuted).name(QColor::HexArgb)));

    refreshChecklists();

    const std::optional<model::Space> space = m_stores.currentSpace().value();
    std::optional<QString> email;
    // The account can be missing at two points, the hook or its result; in both cases the member
    // is looked up without an email.
    if (m_hooks.account)
        if (const std::optional<CommentAccount> account = m_hooks.account())
            email = account->email;
    m_comments->setSpace(space, currentMemberId(space, email));
    m_comments->setComments(t.comments);
}

void TaskDetailDialog::refreshLabels()
{
    const model::Task &t = *m_task;
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QList<model::Tag> labels = cardLabels(t, m_stores.tags().value());
    // The chips are made anew only when what they show changed.
    QList<ShownLabel> shown;
    // The colour is part of the comparison, so a changed theme renews the chips as well as a
    // changed name does.
    for (const model::Tag &label : labels)
        shown.append({label.id, label.name, labelColor(theme, label)});
    m_labelsSection->setVisible(!t.tags.isEmpty());
    if (shown == m_shownLabels)
        return;
    m_shownLabels = shown;
    m_labelChips->clear();
    for (const model::Tag &label : labels) {
        // The chip's handler gets a copy of the id, as the list it comes from ends with this call.
        const QString id = label.id;
        auto *chip = new TaskLabelChip(label.name, labelColor(theme, label), [this, id] {
            m_writer.apply([&](const model::Task &task) { return removeLabel(task, id); });
        });
        chip->setObjectName(QStringLiteral("taskLabelChip"));
        m_labelChips->addWidget(chip);
    }
}

// Matches the checklist views to the task. It settles how many checklists from the top get a view,
// updates the views in place if ids and order are unchanged or sorts them anew otherwise, sizes
// the spacer for the rest and queues a turn for the next one.
void TaskDetailDialog::refreshChecklists()
{
    const QList<model::Checklist> &checklists = m_task->checklists;
    // The first frame shows the checklists near the top; the views of the others are made after
    // it, one checklist per turn of the event loop.
    if (m_checklistLimit < 0) {
        // A negative limit means that it has not been chosen yet. Checklists are taken until their
        // items reach kFirstItems, and the one that crosses that number is still included whole.
        qsizetype items = 0;
        m_checklistLimit = 0;
        while (m_checklistLimit < checklists.size() && items < kFirstItems)
            items += checklists[m_checklistLimit++].items.size();
    }
    // A checklist that has its view keeps it, also when checklists arrived above it meanwhile.
    qsizetype built = std::min(checklists.size(), m_checklistLimit);
    // Suppose the limit is 2, A and B have views, and C arrives above them. The order is now C, A,
    // B, and the limit alone would drop B's view; as B is found at index 2, built becomes 3 and
    // its view stays.
    for (qsizetype k = built; k < checklists.size(); ++k)
        if (m_checklistViews.contains(checklists[k].id))
            built = k + 1;
    // Views are kept by checklist id, so an open title edit and typed item text stay with their
    // checklist while others are added or deleted. The same checklists in the same order keep
    // their places in the column.
    const QList<ChecklistView *> shown = shownChecklistViews();
    // The sizes are compared first, because std::equal() runs to the end of shown and needs at
    // least as many checklists to compare with.
    const bool sameOrder = shown.size() == built
        && std::equal(shown.begin(), shown.end(), checklists.begin(),
            [](const ChecklistView *view, const model::Checklist &checklist) {
                return view->checklist().id == checklist.id;
            });
    if (sameOrder) {
        for (qsizetype i = 0; i < built; ++i)
            shown[i]->setChecklist(checklists[i]);
    } else {
        // Old views wait here until their id comes up again. Those not claimed by the end belong
        // to checklists that are gone.
        QHash<QString, ChecklistView *> old = m_checklistViews;
        m_checklistViews.clear();
        // Deleting a layout item leaves its widget alive, so the views and the spacer can be added
        // again below.
        while (QLayoutItem *item = m_checklists->takeAt(0))
            delete item;
        for (qsizetype k = 0; k < built; ++k) {
            const model::Checklist &checklist = checklists[k];
            // Views are keyed by id, so a second checklist with an id already placed gets none.
            if (m_checklistViews.contains(checklist.id))
                continue;
            ChecklistView *view = old.take(checklist.id);
            if (!view)
                view = makeChecklistView(checklist);
            else
                view->setChecklist(checklist);
            m_checklists->addWidget(view);
            m_checklistViews.insert(checklist.id, view);
        }
        // The spacer goes back to the end, after the last view made.
        m_checklists->addWidget(m_checklistsWaiting);
        // The removal may have been started from within the view itself, so its deletion waits for
        // the event loop.
        for (ChecklistView *gone : std::as_const(old))
            gone->deleteLater();
    }
    // The checklists still without a view hold about their room.
    int waiting = 0;
    // The item count is capped at 10000 per checklist before it becomes an int, and the total
    // below at 1 << 20, which is 1048576 px. Both limits only matter for enormous lists.
    for (qsizetype k = built; k < checklists.size(); ++k)
        waiting += kWaitingChecklist
            + int(std::min<qsizetype>(checklists[k].items.size(), 10000)) * kWaitingItem;
    m_checklistsWaiting->setFixedHeight(std::min(waiting, 1 << 20));
    m_checklistsWaiting->setVisible(built < checklists.size());
    // One turn is pending at most, although refresh() may pass here many times before it comes.
    if (built < checklists.size() && !m_checklistsQueued) {
        m_checklistsQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checklistsQueued = false;
            // finishBuilding() may have raised the limit meanwhile, or the task may have lost
            // checklists.
            if (!m_task || m_closing || m_checklistLimit >= m_task->checklists.size())
                return;
            // With five checklists and a limit of 2, three turns raise it to 3, 4 and 5, and each
            // call below queues the next turn until none is left.
            ++m_checklistLimit;
            refreshChecklists();
        });
    }
}

// Makes every outstanding view at once, for callers that look for a certain checklist or need the
// complete list.
void TaskDetailDialog::finishBuilding()
{
    m_comments->finishBuilding();
    if (!m_task || m_closing || m_checklistLimit >= m_task->checklists.size())
        return;
    // The largest value also covers checklists added later: they get their views straight away
    // instead of in a later turn.
    m_checklistLimit = std::numeric_limits<qsizetype>::max();
    refreshChecklists();
}

// The actions name the checklist and the item by id and not by position, so they still reach the
// right one after others were added, moved or deleted.
ChecklistView *TaskDetailDialog::makeChecklistView(const model::Checklist &checklist)
{
    ChecklistView::Actions actions;
    actions.rename = [this](const QString &id, const QString &typed) {
        m_writer.apply([&](const model::Task &t) { return renameChecklist(t, id, typed); });
    };
    actions.tick = [this](const QString &id, const QString &itemId, bool done) {
        m_writer.apply(
            [&](const model::Task &t) { return setChecklistItemDone(t, id, itemId, done); });
    };
    actions.deleteItem = [this](const QString &id, const QString &itemId) {
        m_writer.apply([&](const model::Task &t) { return deleteChecklistItem(t, id, itemId); });
    };
    actions.addItem = [this](const QString &id, const QString &typed) {
        // The id is drawn outside the function given to apply(), so the item would keep one id
        // even if that function ran more than once.
        const QString itemId = m_stores.newId();
        m_writer.apply(
            [&](const model::Task &t) { return addChecklistItem(t, id, itemId, typed); });
    };
    actions.deleteChecklist = [this](const QString &id) {
        m_writer.apply([&](const model::Task &t) { return deleteChecklist(t, id); });
    };
    // Made without a parent; refreshChecklists() adds it to the column, which gives it one.
    auto *view = new ChecklistView(checklist, actions);
    // The gap above a checklist belongs to its view, since the column itself has no spacing. It
    // comes and goes with the view.
    view->setContentsMargins(0, 24, 0, 0);
    return view;
}

// The order comes from the layout, because the hash of views has none. The cast yields null for
// the spacer, which is thereby left out.
QList<ChecklistView *> TaskDetailDialog::shownChecklistViews() const
{
    QList<ChecklistView *> views;
    for (int i = 0; i < m_checklists->count(); ++i)
        if (auto *view = qobject_cast<ChecklistView *>(m_checklists->itemAt(i)->widget()))
            views << view;
    return views;
}

QString TaskDetailDialog::timeLabelOf(const DateTime &time)
{
    // A comment's label changes only with the day it is read on: the labels made today are kept
    // until today ends (every change of the task asks for the labels of all its comments).
    const DateTime now = m_stores.clock().now();
    const int64_t at = now.microsecondsSinceEpoch();
    // The span is half open: midnight at its end already belongs to the next day. A clock set back
    // to an earlier day also falls outside it and empties the labels.
    if (at < m_labelsFrom || at >= m_labelsUntil) {
        m_timeLabels.clear();
        const QDate today = dayOf(now);
        m_labelsFrom = startOfDay(today).microsecondsSinceEpoch();
        // The end is the start of the next calendar day and not 24 hours on, so days on which the
        // clocks change have their true length.
        m_labelsUntil = startOfDay(today.addDays(1)).microsecondsSinceEpoch();
    }
    // The same instant in UTC and in local time is kept apart, as the label might differ between
    // the two.
    const auto key = qMakePair(time.microsecondsSinceEpoch(), time.isUtc());
    const auto kept = m_timeLabels.constFind(key);
    if (kept != m_timeLabels.constEnd())
        return *kept;
    const QString label = commentTimeLabel(time, now);
    m_timeLabels.insert(key, label);
    return label;
}

QList<ChecklistView *> TaskDetailDialog::checklistViews()
{
    // Without this the result would lack the checklists whose turn hasn't come yet.
    finishBuilding();
    return shownChecklistViews();
}

ChecklistView *TaskDetailDialog::checklistView(const QString &checklistId)
{
    finishBuilding();
    // Null if no checklist has this id.
    return m_checklistViews.value(checklistId);
}

PriorityChip *TaskDetailDialog::priorityChip(const QString &priority) const
{
    for (PriorityChip *chip : m_priorityChips)
        if (chip->priority() == priority)
            return chip;
    return nullptr;
}

bool TaskDetailDialog::isOverdue() const
{
    return m_task && isTaskOverdue(*m_task, m_stores.clock().now());
}

void TaskDetailDialog::closeSoon()
{
    // The task is gone: nothing of it is shown, and the dialog closes after this frame.
    if (m_closing)
        return;
    // From here on refresh(), finishBuilding() and the queued turns do nothing, so the widgets
    // aren't touched again on behalf of a task that is gone.
    m_closing = true;
    // The close waits for a turn because refresh() may be running inside a store's change signal,
    // or in the constructor before the dialog is shown.
    QTimer::singleShot(0, this, [this] {
        if (m_closeDialog)
            m_closeDialog();
    });
}

// Swaps the title label for an input holding the stored title. A second call during an edit
// returns early, so it can't overwrite what was typed.
void TaskDetailDialog::beginTitleEdit()
{
    if (!m_task || m_editingTitle)
        return;
    m_editingTitle = true;
    m_titleInput->setText(m_task->title);
    m_title->hide();
    m_titleInput->show();
    m_titleInput->setFocus(Qt::MouseFocusReason);
    // The watcher exists only during the edit: endTitleEdit() disposes of it and each new edit
    // makes another.
    m_titleClickAway = new ClickAwayWatcher(m_titleInput, [this] { commitTitle(); });
}

void TaskDetailDialog::endTitleEdit()
{
    // Cleared before the input is hidden: hiding a focused widget takes its focus away, and
    // eventFilter() must then see that the edit is over.
    m_editingTitle = false;
    // commitTitle() may have been called by this very watcher, so it is deleted later and not on
    // the spot.
    if (m_titleClickAway)
        m_titleClickAway->deleteLater();
    m_titleInput->hide();
    m_title->show();
}

void TaskDetailDialog::commitTitle()
{
    // Return, Escape, Tab, a click elsewhere and the closing of the dialog can all end up here,
    // two of them for the same edit. The first one writes and the others return.
    if (!m_editingTitle)
        return;
    const QString typed = m_titleInput->text();
    // The edit ends before the write, so a refresh started by the write meets the label already
    // back in place.
    endTitleEdit();
    m_writer.apply([&](const model::Task &t) { return editTitle(t, typed); });
}

// No watcher is set up here, unlike for the title. The editor stays open until save, cancel,
// Escape, the removal of the description or the closing of the dialog.
void TaskDetailDialog::beginDescriptionEdit()
{
    if (!m_task || m_editingDescription)
        return;
    m_editingDescription = true;
    // A task without a description starts with an empty editor.
    m_descriptionInput->setPlainText(m_task->description.value_or(QString()));
    m_descriptionInput->moveCursor(QTextCursor::End);
    m_descriptionBox->hide();
    m_descriptionEditor->show();
    m_descriptionInput->setFocus(Qt::MouseFocusReason);
}

void TaskDetailDialog::saveDescription()
{
    if (!m_editingDescription)
        return;
    const QString typed = m_descriptionInput->toPlainText();
    // Used here just to bring the box back. It leaves the input's text alone, and the text to
    // write was taken above.
    cancelDescription();
    m_writer.apply([&](const model::Task &t) { return editDescription(t, typed); });
}

void TaskDetailDialog::keepTypedText()
{
    // Each call does nothing if its editor isn't open, so this can be called at any time.
    commitTitle();
    saveDescription();
}

void TaskDetailDialog::cancelDescription()
{
    m_editingDescription = false;
    m_descriptionEditor->hide();
    m_descriptionBox->show();
}

void TaskDetailDialog::toggleCompletion()
{
    if (!m_task)
        return;
    // The click means the opposite of what the dialog shows.
    const bool done = !m_task->completedAt.has_value();
    const DateTime now = m_stores.clock().now();
    // The wanted state is fixed before the write. If a co-worker completed the task in between,
    // the click still asks for completion and doesn't undo it.
    m_writer.apply([&](const model::Task &t) { return setCompletion(t, done, now); });
}

void TaskDetailDialog::openLabelPicker()
{
    if (!m_task)
        return;
    // The picker starts from the labels the task has now and sends differences, which
    // changeLabels() applies to the task as it is at that time. Its label writes use runner(),
    // while edits of the task go through m_writer, which was given taskRunner().
    showLabelPicker(
        this, m_stores, m_task->tags, m_task->boardId,
        [self = QPointer<TaskDetailDialog>(this)](const LabelChange &change) {
            // The picker is a dialog of its own and may still report after this one is gone.
            if (self)
                self->m_writer.apply([&](const model::Task &t) { return changeLabels(t, change); });
        },
        m_commands ? m_commands->runner() : WriteRunner());
}

void TaskDetailDialog::openDatePicker()
{
    if (!m_task)
        return;
    const QDate start = deadlinePickerStart(m_task->deadline, m_stores.clock().now());
    QPointer<TaskDetailDialog> self(this);
    ui::showBlurredDialog(
        this,
        [start](ui::BlurredDialog &dialog) -> QWidget * {
            // The handlers below can outlive the dialog; the guarded pointer is null then and they
            // do nothing.
            QPointer<ui::BlurredDialog> presenter(&dialog);
            auto *card = new ui::DialogCard(360, 16);
            card->setObjectName(QStringLiteral("deadlinePicker"));
            auto *calendar = new QCalendarWidget(card);
            calendar->setObjectName(QStringLiteral("deadlineCalendar"));
            calendar->setDateRange(kFirstDeadlineDay, kLastDeadlineDay);
            calendar->setSelectedDate(start);
            calendar->setGridVisible(false);
            calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            card->column()->addWidget(calendar);
            card->column()->addSpacing(12);
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            // Closing without a value leaves the result empty, which the result handler takes as
            // no change.
            auto *cancel = new ui::TextLinkButton(QStringLiteral("Cancel"), [presenter] {
                if (presenter)
                    presenter->close();
            });
            cancel->setObjectName(QStringLiteral("deadlineCancel"));
            cancel->setColorRole([](const ui::AppTheme &theme) { return theme.palette.textMuted; });
            buttons->addWidget(cancel);
            buttons->addSpacing(16);
            auto *ok = new ui::TextLinkButton(QStringLiteral("OK"), [presenter, calendar] {
                if (presenter)
                    presenter->close(calendar->selectedDate());
            });
            ok->setObjectName(QStringLiteral("deadlineOk"));
            buttons->addWidget(ok);
            card->column()->addLayout(buttons);
            // A double click on a day or the Enter key chooses it directly, with the same effect
            // as OK.
            QObject::connect(calendar, &QCalendarWidget::activated, card, [presenter](QDate day) {
                if (presenter)
                    presenter->close(day);
            });
            return card;
        },
        [self](std::optional<QVariant> chosen) {
            // Without a chosen day the deadline stays as it is; without the task dialog there is
            // no writer left to use.
            if (!self || !chosen)
                return;
            // The calendar gives a day without a time, and the deadline is written as the start of
            // that day.
            const DateTime day = startOfDay(chosen->toDate());
            self->m_writer.apply([&](const model::Task &t) { return setDeadline(t, day); });
        });
}

// Opens the menu and returns without waiting for a choice; null if there is no task. The menu
// deletes itself on closing, so a caller can't keep the pointer beyond that.
QMenu *TaskDetailDialog::openAddMenu()
{
    if (!m_task)
        return nullptr;
    const ui::AppTheme theme = ui::appThemeOf(this);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("taskAddMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's box has rounded corners: the window around it is clear, so that no square
    // corners of another colour show outside its border.
    menu->setWindowFlags(
        menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setFont(ui::bodyFont(12));
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px;"
                       " padding: 4px; }"
                       "QMenu::item { color: %3; padding: 15px 24px 15px 12px; }"
                       "QMenu::item:disabled { color: %4; }"
                       "QMenu::item:selected { background: %5; }"
                       "QMenu::separator { height: 1px; margin: 7px 0; background: %2; }")
            .arg(theme.palette.bar.name(QColor::HexArgb),
                theme.palette.border.name(QColor::HexArgb),
                theme.palette.text.name(QColor::HexArgb),
                theme.palette.textMuted.name(QColor::HexArgb),
                theme.palette.hover.name(QColor::HexArgb)));
    QAction *checklist = menu->addAction(
        glyphIcon(0xF1F2, theme.palette.textSecondary), QStringLiteral("Checklist"));
    checklist->setObjectName(QStringLiteral("addChecklist"));
    connect(checklist, &QAction::triggered, this, [this] {
        const QString id = m_stores.newId();
        m_writer.apply([&](const model::Task &t) { return addChecklist(t, id); });
    });
    // Worked out when the menu opens: the entry can be chosen only while the section is hidden,
    // and its icon is muted otherwise.
    const bool priorityHidden = !showsPrioritySection(*m_task, m_showPriority);
    QAction *priority = menu->addAction(
        glyphIcon(0xF2E5, priorityHidden ? theme.palette.textSecondary : theme.palette.textMuted),
        QStringLiteral("Priority"));
    priority->setObjectName(QStringLiteral("addPriority"));
    priority->setEnabled(priorityHidden);
    connect(priority, &QAction::triggered, this, &TaskDetailDialog::showPrioritySection);
    menu->addSeparator();
    // QMenu sets the text after a tab in the column for shortcuts, at the right edge. The entry is
    // information only and stays disabled.
    QAction *members = menu->addAction(
        glyphIcon(0xF574, theme.palette.textMuted), QStringLiteral("Members\twith team"));
    members->setObjectName(QStringLiteral("addMembers"));
    members->setEnabled(false);
    // The menu opens 4 px below the lower left corner of the chip.
    const QPoint anchor = m_addChip->mapToGlobal(QPoint(0, m_addChip->height() + 4));
    menu->popup(anchor);
    return menu;
}

void TaskDetailDialog::showPrioritySection()
{
    // This writes nothing to the task. The flag isn't cleared again, so the section remains for as
    // long as the dialog is open, even without a priority.
    m_showPriority = true;
    refresh();
}

bool TaskDetailDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The left button's release opens an editor, and returning true keeps the event from the
    // label.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_title) {
            beginTitleEdit();
            return true;
        }
        if (watched == m_descriptionBox) {
            beginDescriptionEdit();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape in an editor leaves it, keeping what was typed; the next one closes the dialog.
        // Only "cancel" drops an edit.
        if (watched == m_titleInput && m_editingTitle) {
            commitTitle();
            return true;
        }
        if (watched == m_descriptionInput && m_editingDescription) {
            saveDescription();
            return true;
        }
    }
    if (watched == m_titleInput && event->type() == QEvent::FocusOut && m_editingTitle) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only moving on with Tab or Shift+Tab commits; losing the focus to another window, say,
        // leaves the edit open. The commit waits a turn because it hides the input, which would
        // disturb the focus change still under way.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QTimer::singleShot(0, this, &TaskDetailDialog::commitTitle);
    }
    return QWidget::eventFilter(watched, event);
}

void TaskDetailDialog::applyTheme()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    setTextColor(m_breadcrumb, theme.palette.textMuted);
    for (const char *name : {"headerLine", "commentsDivider"}) {
        if (auto *line = findChild<QWidget *>(QLatin1String(name))) {
            QPalette p = line->palette();
            p.setColor(QPalette::Window, theme.palette.border);
            line->setPalette(p);
        }
    }
    styleDetailInput(m_titleInput, 18, 700, 8, true);
    styleDetailInput(m_descriptionInput, 13, 400, 8);
    // Measured after the styling above, since it depends on the input's font. With a line spacing
    // of 16 px the input is between 8 * 16 + 14 = 142 and 14 * 16 + 14 = 238 px high.
    const int line = QFontMetrics(m_descriptionInput->font()).lineSpacing();
    m_descriptionInput->setMinimumHeight(8 * line + 14);
    m_descriptionInput->setMaximumHeight(14 * line + 14);
    m_descriptionBox->setFont(ui::bodyFont(13));
}

void TaskDetailDialog::mousePressEvent(QMouseEvent *event)
{
    // An accepted press isn't passed on to the parent widgets, so a click on an empty spot of the
    // box stays inside it.
    event->accept();
}

void TaskDetailDialog::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a task the box isn't painted either, which covers the short time until closeSoon()
    // takes effect.
    if (!m_task)
        return;
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.bar);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

ui::BlurredDialog *showTaskDetail(QWidget *context, model::Stores &stores, const QString &taskId,
    TaskDetailHooks hooks, std::function<void()> onClosed, BoardCommands *commands)
{
    // However the dialog closes (its button, Escape, a click beside it), its editors are written
    // first, so that their writes join the dialog's undo step.
    auto content = std::make_shared<QPointer<TaskDetailDialog>>();
    // content links the two functions: the first stores the dialog it builds, the second finds it
    // when the box closes. It holds a guarded pointer, so it is null if the dialog was destroyed
    // earlier or never built.
    return ui::showBlurredDialog(
        context,
        [&stores, taskId, hooks, commands, content](ui::BlurredDialog &dialog) -> QWidget * {
            QPointer<ui::BlurredDialog> presenter(&dialog);
            auto *shown = new TaskDetailDialog(
                stores, taskId, hooks,
                [presenter] {
                    if (presenter)
                        presenter->close();
                },
                commands);
            *content = shown;
            return shown;
        },
        [onClosed, content](std::optional<QVariant>) {
            // The editors are written before onClosed runs, so whatever the caller does there
            // comes after the last write.
            if (*content)
                (*content)->keepTypedText();
            if (onClosed)
                onClosed();
        });
}

} // namespace tav::boards
