#pragma once

// The task dialog: title, completion, labels, due date, priority, description, checklists and
// comments of one task. It holds no copy of the task: it is given the task's id and shows the
// stored task again whenever the task, board or label lists change; each change reads the task
// as stored when it runs and writes only its own part (TaskDetailWriter). Sections with inputs
// are kept across those redraws, so typed text, open editors and the keyboard focus stay. The
// dialog closes by itself when its task is gone.

#include "boards/logic/task_detail_writer.h"
#include "model/records/task.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace tav::model {
class Stores;
}

namespace tav::ui {
class BlurredDialog;
class TextLinkButton;
class WrapLayout;
} // namespace tav::ui

namespace tav::boards {

class BoardCommands;
class ChecklistView;
class CommentsPanel;
class DetailActionChip;
class DetailIconButton;
class DetailSectionHeader;
class PriorityChip;

// What the dialog takes from outside the boards: the signed-in account for comments, and the
// live layer's presence reports (each may be empty; nothing is reported then).
struct TaskDetailHooks
{
    std::function<std::optional<CommentAccount>()> account;
    // The dialog of the task opened (after its first frame) and closed.
    std::function<void(const QString &taskId)> opened;
    std::function<void(const QString &taskId)> closed;
    // The pointer over the dialog box in its own coordinates, none when it left.
    std::function<void(std::optional<QPointF>)> cursor;
    // Lays what shows co-workers over the new dialog's box (their pointers on this task).
    std::function<void(QWidget *box, const QString &taskId)> overlay;
    // The colour behind a member's white initials in the comments (none: the neutral ones).
    std::function<std::optional<QColor>(const QString &memberId)> memberColor;
};

class TaskDetailDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 900;
    static constexpr int kMaxHeight = 680;
    static constexpr int kCommentsWidth = 320;

    // Writes run through the board page's commands when given (the page's undo step, a failed
    // write told), else as they are.
    TaskDetailDialog(model::Stores &stores, const QString &taskId, TaskDetailHooks hooks,
        std::function<void()> close, BoardCommands *commands = nullptr, QWidget *parent = nullptr);
    ~TaskDetailDialog() override;

    const QString &taskId() const { return m_writer.taskId(); }
    // The task as shown now (the stored one), none once it is gone.
    const std::optional<model::Task> &task() const { return m_task; }

    // The operations of the controls.
    void beginTitleEdit();
    void commitTitle();
    void beginDescriptionEdit();
    void saveDescription();
    void cancelDescription();
    void toggleCompletion();
    void openLabelPicker();
    void openDatePicker();
    QMenu *openAddMenu();
    void showPrioritySection();
    // The dialog closes: a title or description still being edited is written as Enter or
    // "save" would write it, so that nothing typed is lost.
    void keepTypedText();

    // The parts, for tests and the gallery.
    QLabel *breadcrumb() const { return m_breadcrumb; }
    DetailIconButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *titleInput() const { return m_titleInput; }
    DetailActionChip *completeChip() const { return m_completeChip; }
    DetailActionChip *addChip() const { return m_addChip; }
    DetailActionChip *labelsChip() const { return m_labelsChip; }
    DetailActionChip *dateChip() const { return m_dateChip; }
    QWidget *labelsRow() const { return m_labelsSection; }
    QWidget *dateSection() const { return m_dateSection; }
    QWidget *dateBox() const { return m_dateBox; }
    QWidget *prioritySection() const { return m_prioritySection; }
    PriorityChip *priorityChip(const QString &priority) const;
    DetailSectionHeader *descriptionHeader() const { return m_descriptionHeader; }
    QLabel *descriptionBox() const { return m_descriptionBox; }
    QPlainTextEdit *descriptionInput() const { return m_descriptionInput; }
    ui::TextLinkButton *descriptionSave() const { return m_descriptionSave; }
    ui::TextLinkButton *descriptionCancel() const { return m_descriptionCancel; }
    // The checklist views (every checklist's view made first).
    QList<ChecklistView *> checklistViews();
    ChecklistView *checklistView(const QString &checklistId);
    // Makes the views of checklists and comments still waiting for their turn after the first
    // frame.
    void finishBuilding();
    CommentsPanel *commentsPanel() const { return m_comments; }
    QScrollArea *leftColumn() const { return m_left; }
    bool isEditingTitle() const { return m_editingTitle; }
    bool isEditingDescription() const { return m_editingDescription; }
    bool isOverdue() const;

    QSize sizeHint() const override { return {kWidth, kMaxHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Presses inside the box stay there (the modal closes on presses beside it).
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    QWidget *buildLeftColumn();
    void refresh();
    void refreshLabels();
    void refreshChecklists();
    // The time label of a comment, kept for the day it was made on.
    QString timeLabelOf(const DateTime &time);
    ChecklistView *makeChecklistView(const model::Checklist &checklist);
    QList<ChecklistView *> shownChecklistViews() const;
    void applyTheme();
    void endTitleEdit();
    void closeSoon();

    model::Stores &m_stores;
    QPointer<BoardCommands> m_commands;
    TaskDetailWriter m_writer;
    TaskDetailHooks m_hooks;
    std::function<void()> m_closeDialog;
    std::optional<model::Task> m_task;
    bool m_editingTitle = false;
    bool m_editingDescription = false;
    bool m_showPriority = false;
    bool m_closing = false;
    bool m_announced = false;
    QPointer<QObject> m_titleClickAway;

    QLabel *m_breadcrumb = nullptr;
    DetailIconButton *m_close = nullptr;
    QScrollArea *m_left = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_titleInput = nullptr;
    DetailActionChip *m_completeChip = nullptr;
    DetailActionChip *m_addChip = nullptr;
    DetailActionChip *m_labelsChip = nullptr;
    DetailActionChip *m_dateChip = nullptr;
    QWidget *m_labelsSection = nullptr;
    struct ShownLabel
    {
        QString id;
        QString name;
        QColor color;
        friend bool operator==(const ShownLabel &, const ShownLabel &) = default;
    };
    QList<ShownLabel> m_shownLabels;
    ui::WrapLayout *m_labelChips = nullptr;
    QWidget *m_dateSection = nullptr;
    DetailSectionHeader *m_dateHeader = nullptr;
    QWidget *m_dateBox = nullptr;
    QWidget *m_prioritySection = nullptr;
    QList<PriorityChip *> m_priorityChips;
    DetailSectionHeader *m_descriptionHeader = nullptr;
    QLabel *m_descriptionBox = nullptr;
    QWidget *m_descriptionEditor = nullptr;
    QPlainTextEdit *m_descriptionInput = nullptr;
    ui::TextLinkButton *m_descriptionSave = nullptr;
    ui::TextLinkButton *m_descriptionCancel = nullptr;
    // Checklists whose views the first frame makes: those that start within the first items.
    static constexpr qsizetype kFirstItems = 24;
    // The room held for a checklist whose view is not made yet: its header, bar and input, and
    // per item.
    static constexpr int kWaitingChecklist = 24 + 20 + 10 + 4 + 12 + 8 + 34;
    static constexpr int kWaitingItem = 30;
    QVBoxLayout *m_checklists = nullptr;
    QWidget *m_checklistsWaiting = nullptr;
    qsizetype m_checklistLimit = -1;
    bool m_checklistsQueued = false;
    QHash<QString, ChecklistView *> m_checklistViews;
    CommentsPanel *m_comments = nullptr;
    QHash<QPair<int64_t, bool>, QString> m_timeLabels;
    int64_t m_labelsFrom = 0;
    int64_t m_labelsUntil = 0;
};

// Opens the dialog of the task in the blurred modal over the context's window; `onClosed` runs
// once it has closed (after what was still typed in an editor is written).
ui::BlurredDialog *showTaskDetail(QWidget *context, model::Stores &stores, const QString &taskId,
    TaskDetailHooks hooks, std::function<void()> onClosed, BoardCommands *commands = nullptr);

} // namespace tav::boards
