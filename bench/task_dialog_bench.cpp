// The task dialog offscreen over the board page (1400 × 900) of a profile of 10,000 tasks (see
// board_profile.h): the task "focus" has 300 comments and 10 checklists of 30 items, its space 50
// members, its board 500 labels. Each step is timed from the input to the frame rendered into an
// image.
//
//   task_dialog_bench [Google Benchmark flags]
//
// open: a card opened (as its click does once the double-click time has passed) to the dialog's
//   first frame: the window behind blurred, the dialog built and rendered.
// checklist_tick: a click on the check box of a checklist item (by turns ticked and unticked, over
//   the 30 items of the first checklist): the write, the reload, the dialog and the board brought
//   up to date, the dialog and the card's column rendered.
// composer_key: a key typed into the comment composer, by turns "@", "M", "i", "a" after
//   "Thanks ": the mention suggestions worked out and shown, the dialog rendered.
//   comment_views_replaced counts the steps after which a comment's view was not the one before
//   (the comment list rebuilt).
// picker_open: the label picker opened from the dialog to its first frame (500 labels listed).
// picker_key: a key typed into the picker's search field, by turns the letters of "review" (the
//   field holding the letters before it), the list filtered and the picker rendered.
#include "board_profile.h"
#include "widget_bench.h"

#include "boards/board_screen.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/details/checklist_view.h"
#include "boards/details/comments_panel.h"
#include "boards/details/label_picker.h"
#include "boards/details/task_detail_dialog.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/search_field.h"

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextCursor>

namespace {

using namespace tav;
using namespace tav::bench;
using boards::BoardScreen;
using boards::TaskDetailDialog;

constexpr QSize kBox(1400, 900);

// The board page in a window, with the dialog hooks the application gives it.
struct Page
{
    BoardProfile profile;
    Notifier<std::optional<QString>> selected;
    QWidget window;
    BoardScreen *screen;
    QImage image {kBox, QImage::Format_ARGB32_Premultiplied};
    QImage columnImage {
        QSize(boards::BoardColumnView::kWidth, kBox.height()), QImage::Format_ARGB32_Premultiplied};

    Page()
    {
        selected.set(profile.openBoard());
        window.resize(kBox);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        screen = new BoardScreen(
            *profile.stores, selected, [this](std::optional<QString> id) { selected.set(id); },
            &window);
        screen->setGeometry(QRect(QPoint(0, 0), kBox));
        boards::TaskDetailHooks hooks;
        hooks.account = [] {
            return boards::CommentAccount {QStringLiteral("acc-ann"), QStringLiteral("Ann Stone"),
                QStringLiteral("ann@example.org")};
        };
        screen->setTaskDetailHooks(hooks);
        window.show();
        settle();
        screen->render(&image);
    }

    // The topmost open dialog of the window, none when there is none.
    ui::BlurredDialog *openDialog() const
    {
        ui::BlurredDialog *top = nullptr;
        for (ui::BlurredDialog *d : window.findChildren<ui::BlurredDialog *>())
            if (!d->isClosed())
                top = d;
        return top;
    }
    TaskDetailDialog *dialog() const { return window.findChild<TaskDetailDialog *>(); }
    void closeDialogs()
    {
        while (ui::BlurredDialog *d = openDialog())
            d->close();
        settle();
    }
    // Opens the dialog of the task "focus" and renders its first frame.
    void openTask()
    {
        screen->openTask(BoardProfile::cardId(0, 0));
        openDialog()->render(&image);
    }
    void renderCardColumn()
    {
        screen->columnsView()->columnView(BoardProfile::columnId(0))->render(&columnImage);
    }
};

void click(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(
        QEvent::MouseButtonPress, at, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &release);
}

void type(QWidget *w, QChar c)
{
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &release);
}

void BM_Open(benchmark::State &state)
{
    widgetApp("task_dialog_bench");
    Page page;
    timeSteps(
        state, [&](int) { page.closeDialogs(); }, [&](int) { page.openTask(); });
    page.closeDialogs();
}

void BM_ChecklistTick(benchmark::State &state)
{
    widgetApp("task_dialog_bench");
    Page page;
    page.openTask();
    settle();
    boards::ChecklistView *checklist = page.dialog()->checklistView(QStringLiteral("cl0"));
    QCheckBox *box = nullptr;
    int ticked = 0;
    timeSteps(
        state, [&](int i) { box = checklist->checkBoxOf(QStringLiteral("cl0-i%1").arg(i % 30)); },
        [&](int) {
            click(box);
            page.openDialog()->render(&page.image);
            page.renderCardColumn();
        });
    for (const model::Task &task : page.profile.stores->tasks().value())
        if (task.id == BoardProfile::cardId(0, 0))
            for (const model::Subtask &item : task.checklists.first().items)
                ticked += item.isCompleted ? 1 : 0;
    state.counters["items_done"] = double(ticked);
}

void BM_ComposerKey(benchmark::State &state)
{
    widgetApp("task_dialog_bench");
    Page page;
    page.openTask();
    settle();
    boards::CommentsPanel *panel = page.dialog()->commentsPanel();
    boards::CommentComposer *composer = panel->composer();
    composer->setFocus(Qt::OtherFocusReason);
    const QString typed = QStringLiteral("@Mia");
    QList<boards::CommentView *> views;
    int replaced = 0;
    qsizetype suggested = 0;
    timeSteps(
        state,
        [&](int i) {
            if (i > 0 && panel->commentViews() != views)
                ++replaced;
            composer->setPlainText(QStringLiteral("Thanks ") + typed.left(i % 4));
            composer->moveCursor(QTextCursor::End);
            page.openDialog()->render(&page.image);
            views = panel->commentViews();
        },
        [&](int i) {
            type(composer, typed.at(i % 4));
            page.openDialog()->render(&page.image);
            suggested = std::max(suggested, panel->candidates().size());
        });
    if (panel->commentViews() != views)
        ++replaced;
    state.counters["comment_views_replaced"] = double(replaced);
    state.counters["suggestions_max"] = double(suggested);
}

void BM_PickerOpen(benchmark::State &state)
{
    widgetApp("task_dialog_bench");
    Page page;
    page.openTask();
    settle();
    ui::BlurredDialog *taskDialog = page.openDialog();
    qsizetype rows = 0;
    timeSteps(
        state,
        [&](int) {
            // Only the task dialog stays open between steps.
            while (page.openDialog() != taskDialog)
                page.openDialog()->close();
            settle();
        },
        [&](int) {
            page.dialog()->openLabelPicker();
            page.openDialog()->render(&page.image);
        });
    if (auto *picker = page.window.findChild<boards::LabelPicker *>())
        rows = picker->rowIds().size();
    state.counters["rows"] = double(rows);
}

void BM_PickerKey(benchmark::State &state)
{
    widgetApp("task_dialog_bench");
    Page page;
    page.openTask();
    settle();
    page.dialog()->openLabelPicker();
    settle();
    auto *picker = page.window.findChild<boards::LabelPicker *>();
    QLineEdit *field = picker->searchField()->lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    const QString query = QStringLiteral("review");
    qsizetype rows = 0;
    timeSteps(
        state,
        [&](int i) {
            field->setText(query.left(i % 6));
            page.openDialog()->render(&page.image);
        },
        [&](int i) {
            type(field, query.at(i % 6));
            page.openDialog()->render(&page.image);
            if (i % 6 == 0)
                rows = picker->rowIds().size();
        });
    state.counters["rows_after_first_key"] = double(rows);
}

} // namespace

BENCHMARK(BM_Open)->Name("open")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChecklistTick)
    ->Name("checklist_tick")
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposerKey)
    ->Name("composer_key")
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerOpen)
    ->Name("picker_open")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerKey)
    ->Name("picker_key")
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
