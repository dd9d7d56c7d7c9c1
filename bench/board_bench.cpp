// The board page offscreen at 1400 × 900: the board "Sprint" of 2,000 cards in 10 columns of 200,
// in a profile of 10,000 tasks and 500 boards (see board_profile.h), driven with the events a
// person's input sends, each step timed from the input to the page rendered into an image.
//
//   board_bench [Google Benchmark flags]
//
// open: from making the board page (the board selected) to its first rendered frame.
// drag_frame: a card of the first column dragged over the second (200 cards): one drag move of
//   7 px down or up the visible part of the column (the drop slot opening where the card would
//   land, the column scrolling along near its edges), then the page rendered.
// drop: a card dropped into the middle of a column of 200 cards (first into the second column,
//   then one of the second into the first, by turns): the drop event, the column stored in its
//   new order, the reload, the page rebuilt and rendered.
// tick_done: the done check of a hovered card pressed: the write, the reload, the page rebuilt
//   and rendered (by turns done and not done, over eight cards of the third column).
// sidebar_filter: the sidebar's board list (500 boards, 25 folders) in a 260 × 900 scroll area,
//   its filter set to the next prefix of "roadmap" (or back to none, every eighth step), then the
//   list rendered.
#include "board_profile.h"
#include "widget_bench.h"

#include "boards/board_screen.h"
#include "boards/cards/task_card_face.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/drag_payload.h"
#include "boards/sidebar/sidebar_board_list.h"

#include <QDropEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

using namespace tav;
using namespace tav::bench;
using boards::BoardColumnView;
using boards::BoardScreen;
using boards::CardListView;

constexpr QSize kBox(1400, 900);

// The page in a window of its own, showing the open board of the profile.
struct Page
{
    BoardProfile &profile;
    Notifier<std::optional<QString>> selected;
    QWidget window;
    BoardScreen *screen = nullptr;
    QImage image {kBox, QImage::Format_ARGB32_Premultiplied};

    explicit Page(BoardProfile &p)
        : profile(p)
    {
        selected.set(profile.openBoard());
        window.resize(kBox);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    }
    void open()
    {
        screen = new BoardScreen(
            *profile.stores, selected, [this](std::optional<QString> id) { selected.set(id); },
            &window);
        screen->setGeometry(QRect(QPoint(0, 0), kBox));
        screen->show();
        QCoreApplication::processEvents();
        render();
    }
    void render() { screen->render(&image); }
    BoardColumnView *column(int c) const
    {
        return screen->columnsView()->columnView(BoardProfile::columnId(c));
    }
};

void send(QWidget *target, QEvent &event)
{
    QCoreApplication::sendEvent(target, &event);
}

void mouse(
    QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, pos, w->mapToGlobal(pos), button, buttons, {});
    QCoreApplication::sendEvent(w, &e);
}

void BM_Open(benchmark::State &state)
{
    widgetApp("board_bench");
    BoardProfile profile;
    std::vector<double> ms;
    for (auto _ : state) {
        Page page(profile);
        settle();
        QElapsedTimer t;
        t.start();
        page.open();
        const double elapsed = msSince(t);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, ms);
}

void BM_DragFrame(benchmark::State &state)
{
    widgetApp("board_bench");
    BoardProfile profile;
    Page page(profile);
    page.open();
    BoardColumnView *target = page.column(1);
    const std::unique_ptr<QMimeData> data(
        boards::makeDragPayload(boards::cardMimeType(), BoardProfile::cardId(0, 5)));
    const QPoint first(target->width() / 2, 80);
    QDragEnterEvent enter(first, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    send(target, enter);
    page.render();
    // Down the column and back, 7 px a frame, into the edges where it scrolls along.
    const int span = target->height() - 60;
    timeSteps(state, [&](int i) {
        const int step = i % (2 * span / 7);
        const int y = 40 + (step < span / 7 ? step * 7 : span - (step - span / 7) * 7);
        QDragMoveEvent move(
            QPoint(target->width() / 2, y), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        send(target, move);
        page.render();
    });
    QDragLeaveEvent leave;
    send(target, leave);
    state.counters["cards_in_column"] = double(target->cardList()->cards().size());
}

void BM_Drop(benchmark::State &state)
{
    widgetApp("board_bench");
    BoardProfile profile;
    Page page(profile);
    page.open();
    std::unique_ptr<QMimeData> data;
    BoardColumnView *target = nullptr;
    QPoint at;
    qsizetype landed = 0;
    timeSteps(
        state,
        [&](int i) {
            // By turns a card of the first column into the second and one of the second into the
            // first, over the middle card of the target shown in its scroll area.
            BoardColumnView *source = page.column(i % 2);
            target = page.column(1 - i % 2);
            const QString id = source->cardList()->cards().at(3).id;
            data.reset(boards::makeDragPayload(boards::cardMimeType(), id));
            CardListView *list = target->cardList();
            const QRectF middle = list->cardRect(list->cards().size() / 2);
            target->scrollArea()->verticalScrollBar()->setValue(int(middle.top()) - 200);
            at = list->mapTo(target, QPointF(middle.center().x(), middle.top() + 4).toPoint());
            QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
            send(target, enter);
            QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
            send(target, move);
            page.render();
        },
        [&](int) {
            QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
            send(target, drop);
            page.render();
            landed = target->cardList()->cards().size();
        });
    state.counters["cards_in_column"] = double(landed);
    state.counters["undo_steps"] = double(page.screen->history().undoCount());
}

void BM_TickDone(benchmark::State &state)
{
    widgetApp("board_bench");
    BoardProfile profile;
    Page page(profile);
    page.open();
    CardListView *list = page.column(2)->cardList();
    QPointF check;
    timeSteps(
        state,
        [&](int i) {
            // The pointer onto the card; its check shows at once.
            const QRectF card = list->cardRect(i % 8);
            mouse(
                list, QEvent::MouseMove, card.center() + QPointF(0, 1), Qt::NoButton, Qt::NoButton);
            mouse(list, QEvent::MouseMove, card.center(), Qt::NoButton, Qt::NoButton);
            list->finishAnimations();
            const qsizetype k = i % 8;
            const boards::TaskCardFace face(list->cards().at(k), list->faceState(k), list->width());
            check = face.checkRect().translated(list->cardRect(k).topLeft()).center();
            page.render();
        },
        [&](int) {
            mouse(list, QEvent::MouseButtonPress, check, Qt::LeftButton, Qt::LeftButton);
            page.render();
        });
    mouse(list, QEvent::MouseButtonRelease, check, Qt::LeftButton, Qt::NoButton);
    state.counters["undo_steps"] = double(page.screen->history().undoCount());
}

void BM_SidebarFilter(benchmark::State &state)
{
    widgetApp("board_bench");
    BoardProfile profile;
    Notifier<std::optional<QString>> selected;
    selected.set(profile.openBoard());
    QScrollArea scroll;
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new boards::SidebarBoardList(*profile.stores, selected, [](const QString &) {});
    scroll.setWidget(list);
    scroll.resize(260, 900);
    scroll.setAttribute(Qt::WA_DontShowOnScreen);
    scroll.show();
    settle();
    QImage image(260, 900, QImage::Format_ARGB32_Premultiplied);
    scroll.render(&image);
    const QString query = QStringLiteral("roadmap");
    qsizetype rows = 0;
    timeSteps(state, [&](int i) {
        list->setFilter(query.left(i % 8));
        scroll.render(&image);
        rows = std::max(rows, list->rows().size());
    });
    state.counters["rows_unfiltered"] = double(rows);
}

} // namespace

BENCHMARK(BM_Open)->Name("open")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrame)
    ->Name("drag_frame")
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drop)->Name("drop")->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickDone)
    ->Name("tick_done")
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SidebarFilter)
    ->Name("sidebar_filter")
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
