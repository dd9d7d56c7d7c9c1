// A large profile from its files to the first frame of the board page, offscreen at 1400 × 900.
//
//   profile_bench [Google Benchmark flags]
//
// The profile holds 100,000 records: 70,000 tasks, 20,000 brainstorm nodes and 10,000 events,
// beside a team space of 50 members with 500 boards (25 folders), 500 labels and 20 brainstorms.
// The open board "Sprint" holds 2,000 cards in 10 columns of 200; the other tasks are spread
// over the other boards, the nodes over the brainstorms and the events over a year. Cards are
// made as in board_profile.h (a description on every fourth, a checklist and two comments on
// every tenth). The profile is written once, before the clock, and closed.
//
// first_frame: from nothing open (a new engine) to the board page's first rendered frame: the
//   profile's boxes opened, every list of the application loaded from them (what a profile
//   switch or a start does), the board page made on the open board and rendered. Each
//   iteration closes everything again, untimed; the files stay in the page cache between
//   iterations.
#include "board_profile.h"
#include "widget_bench.h"

#include "boards/board_screen.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/event.h"
#include "store/box.h"

#include <QImage>

#include <memory>

namespace {

using namespace tav;
using namespace tav::bench;

constexpr QSize kBox(1400, 900);
constexpr int kTasks = 70'000;
constexpr int kNodes = 20'000;
constexpr int kEvents = 10'000;
constexpr int kBrainstorms = 20;
const QString kAccount = QStringLiteral("1000");

// The open session of the profile: engine, boxes, the application's lists.
struct Session
{
    store::Zell engine;
    FakeClock clock {DateTime::local(2027, 3, 10, 9)};
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;

    Session()
    {
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(kAccount);
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        stores->setCurrentAccountEmail(QStringLiteral("ann@example.org"));
        stores->setCurrentSpace(QStringLiteral("team"));
    }
    ~Session()
    {
        stores.reset();
        profiles->close();
    }
};

// Writes the profile into a temporary data directory, once.
struct LargeProfile
{
    QTemporaryDir dir;

    LargeProfile()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        {
            store::Zell engine;
            FakeClock clock {DateTime::local(2027, 3, 10, 9)};
            model::ProfileStorage profiles(engine);
            profiles.open(kAccount);
            writeRecords(engine, clock);
            profiles.close();
        }
    }

    template <typename T> static void putAll(store::Zell &engine, const char *box, QList<T> records)
    {
        std::vector<std::pair<store::Key, store::Value>> batch;
        for (T &r : records) {
            store::Key key(r.id.toStdString());
            batch.emplace_back(std::move(key), store::Value::record(std::move(r)));
            if (batch.size() == 1000) {
                engine.lookupBox(box, store::ValueType::of<T>())->putAll(std::move(batch));
                batch.clear();
            }
        }
        if (!batch.empty())
            engine.lookupBox(box, store::ValueType::of<T>())->putAll(std::move(batch));
    }

    static void writeRecords(store::Zell &engine, const FakeClock &clock)
    {
        // The space, boards, folders, labels and cards as in the board profile, more cards.
        QList<model::Task> tasks;
        tasks.reserve(kTasks);
        const auto card
            = [&](const QString &id, const QString &board, const QString &column, int order,
                  int i) { return BoardProfile::cardAt(clock, id, board, column, order, i); };
        int i = 0;
        for (int c = 0; c < BoardProfile::kColumns; ++c)
            for (int k = 0; k < BoardProfile::kCardsPerColumn; ++k, ++i)
                tasks.append(card(BoardProfile::cardId(c, k), BoardProfile::boardId(0),
                    BoardProfile::columnId(c), k, i));
        for (int j = 0; i < kTasks; ++i, ++j) {
            const int board = 1 + j % (BoardProfile::kBoards - 1);
            tasks.append(card(QStringLiteral("o%1").arg(j, 5, 10, QLatin1Char('0')),
                BoardProfile::boardId(board), BoardProfile::columnId(j % 3),
                j / (BoardProfile::kBoards - 1), i));
        }
        putAll(engine, "tasks", std::move(tasks));

        QList<model::Space> spaces;
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.createdAt = clock.now();
        team.remoteId = QStringLiteral("remote-team");
        for (int m = 0; m < BoardProfile::kMembers; ++m) {
            const QString first
                = QString::fromLatin1(kFirstNames[size_t(m) % std::size(kFirstNames)]);
            team.members.append({BoardProfile::memberId(m),
                m == 0 ? QStringLiteral("Ann Stone") : first + QStringLiteral(" Member%1").arg(m),
                m == 0 ? QStringLiteral("ann@example.org")
                       : QStringLiteral("m%1@example.org").arg(m),
                m < 3 ? QStringLiteral("owner") : QStringLiteral("editor"), false, std::nullopt});
        }
        spaces.append(team);
        putAll(engine, "spaces", std::move(spaces));

        QList<model::Folder> folders;
        for (int f = 0; f < 25; ++f) {
            model::Folder folder;
            folder.id = QStringLiteral("f%1").arg(f, 2, 10, QLatin1Char('0'));
            folder.name = wordTitle(f + 3);
            folder.area = QStringLiteral("board");
            folder.spaceId = QStringLiteral("team");
            folder.createdAt = clock.now();
            folders.append(folder);
        }
        putAll(engine, "brainstorm_folders", std::move(folders));

        QList<model::Board> boards;
        for (int b = 0; b < BoardProfile::kBoards; ++b) {
            model::Board board;
            board.id = BoardProfile::boardId(b);
            board.name = b == 0 ? QStringLiteral("Sprint") : wordTitle(b);
            board.spaceId = QStringLiteral("team");
            board.createdAt = clock.now();
            const int columns = b == 0 ? BoardProfile::kColumns : 3;
            for (int c = 0; c < columns; ++c)
                board.columns.append({BoardProfile::columnId(c),
                    c == columns - 1 ? QStringLiteral("done") : wordTitle(c + 40), c, c % 8, -1});
            board.doneColumnId = BoardProfile::columnId(columns - 1);
            if (b >= 100)
                board.folderId = QStringLiteral("f%1").arg((b - 100) / 16, 2, 10, QLatin1Char('0'));
            boards.append(board);
        }
        putAll(engine, "boards", std::move(boards));

        QList<model::Tag> labels;
        for (int l = 0; l < BoardProfile::kLabels; ++l) {
            model::Tag label;
            label.id = BoardProfile::labelId(l);
            label.name = wordTitle(l + 7);
            label.colorIndex = l % 10;
            label.boardId = BoardProfile::boardId(0);
            labels.append(label);
        }
        putAll(engine, "tags", std::move(labels));

        QList<model::Brainstorm> brainstorms;
        for (int b = 0; b < kBrainstorms; ++b) {
            model::Brainstorm s;
            s.id = QStringLiteral("s%1").arg(b, 2, 10, QLatin1Char('0'));
            s.name = wordTitle(b + 60);
            s.createdAt = clock.now();
            s.order = b;
            s.spaceId = QStringLiteral("team");
            brainstorms.append(s);
        }
        putAll(engine, "brainstorms", std::move(brainstorms));

        QList<model::BrainstormNode> nodes;
        for (int n = 0; n < kNodes; ++n) {
            const int perMap = kNodes / kBrainstorms;
            model::BrainstormNode node;
            node.id = QStringLiteral("n%1").arg(n, 5, 10, QLatin1Char('0'));
            node.label = wordTitle(n);
            node.mindmapId = QStringLiteral("s%1").arg(n / perMap, 2, 10, QLatin1Char('0'));
            node.size = QStringLiteral("medium");
            node.shape = QStringLiteral("rounded");
            node.x = (n % 40) * 220.0;
            node.y = ((n % perMap) / 40) * 140.0;
            node.width = 180;
            node.height = 80;
            if (n % perMap != 0) {
                node.parentId = QStringLiteral("n%1").arg(n - 1, 5, 10, QLatin1Char('0'));
                node.connectedTo = {*node.parentId};
            }
            nodes.append(node);
        }
        putAll(engine, "mindmap_nodes", std::move(nodes));

        QList<model::Event> events;
        for (int e = 0; e < kEvents; ++e) {
            model::Event event;
            event.id = QStringLiteral("e%1").arg(e, 5, 10, QLatin1Char('0'));
            event.title = wordTitle(e + 5);
            event.startDate = DateTime::local(2027, 1, 1, 9)
                                  .addMicroseconds(int64_t(e % 365) * 86'400'000'000
                                      + int64_t(e % 8) * 3'600'000'000);
            event.endDate = event.startDate.addMicroseconds(3'600'000'000);
            event.category = QStringLiteral("work");
            event.colorIndex = e % 8;
            event.spaceId = QStringLiteral("team");
            events.append(event);
        }
        putAll(engine, "events", std::move(events));
    }
};

LargeProfile &profile()
{
    static LargeProfile p;
    return p;
}

void BM_FirstFrame(benchmark::State &state)
{
    widgetApp("profile_bench");
    profile();
    std::vector<double> ms;
    qsizetype tasks = 0;
    for (auto _ : state) {
        settle();
        Notifier<std::optional<QString>> selected;
        selected.set(BoardProfile::boardId(0));
        QWidget window;
        window.resize(kBox);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
        std::unique_ptr<Session> session;
        QElapsedTimer t;
        t.start();
        session = std::make_unique<Session>();
        auto *screen = new boards::BoardScreen(
            *session->stores, selected, [&](std::optional<QString> id) { selected.set(id); },
            &window);
        screen->setGeometry(QRect(QPoint(0, 0), kBox));
        screen->show();
        QCoreApplication::processEvents();
        screen->render(&image);
        const double elapsed = msSince(t);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        tasks = session->stores->tasks().value().size();
        delete screen;
        settle();
        session.reset();
    }
    report(state, ms);
    state.counters["tasks_loaded"] = double(tasks);
}

} // namespace

BENCHMARK(BM_FirstFrame)
    ->Name("first_frame")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
