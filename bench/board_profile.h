/*
 * Builds a fixed set of records in a temporary folder and hands the benchmarks a ready set of
 * stores over it. Constructing a BoardProfile opens the storage, puts a space, boards, labels and
 * tasks straight into the repositories, then selects the account and space. Records refer to one
 * another by id strings, so the static id helpers serve both the code that writes them and the
 * benchmarks that look them up. Contents follow from a running index and a fake clock, with
 * nothing random, so runs measure the same data.
 */
#pragma once

// A profile of 10,000 tasks for the board and task dialog benchmarks, in a temporary folder: a
// team space of 50 members (the user is Ann Stone, an editor) with 500 boards, 400 of them in 25
// board folders; the open board "Sprint" holds 2,000 cards in 10 columns of 200 (the last column
// is its done column), the other 8,000 tasks are spread over the other boards. The board has 500
// labels; a card in two has one or two of the first twelve, every fourth a description, every
// fifth a due date, every tenth a checklist and two comments. The task "focus" (the first card of
// the first column) has 300 comments, 10 checklists of 30 items, 3 labels and a description.

#include "base/clock.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace tav::bench {

// The sidebar benchmark filters by prefixes of "roadmap", so that word has to stay for its longer
// prefixes to match. The number of words also sets the step at which wordTitle changes its second
// word.
inline const char *const kWords[]
    = {"plan", "roadmap", "sprint", "ideas", "launch", "budget", "review", "design", "hiring",
        "notes", "market", "retro", "summer", "backlog", "client", "research"};

// A title of two or three words and a number, as people name things.
inline QString wordTitle(int i)
{
    // The first word turns with every i, the second with every 16th, so 35 gives "Ideas sprint 35"
    // (35 % 16 = 3, 35 / 16 = 2). The number at the end keeps titles apart once the word pairs
    // repeat, after 256. A negative i would index before the array.
    const int n = int(std::size(kWords));
    const QString first = QString::fromLatin1(kWords[i % n]);
    return QStringLiteral("%1 %2 %3")
        .arg(first.left(1).toUpper() + first.mid(1), QString::fromLatin1(kWords[(i / n) % n]),
            QString::number(i));
}

inline const char *const kFirstNames[] = {"Ann", "Mia", "Max", "Lena", "Paul", "Nora", "Tim",
    "Mila", "Jonas", "Emma", "Ben", "Lina", "Finn", "Marie", "Leon", "Sofia", "Noah"};

struct BoardProfile
{
    // These counts are tied to literals further down: putBoards makes 25 folders of 16 boards
    // after the first 100, so a board with index 500 would name folder "f25", which is not put. At
    // least two boards are needed, since putTasks divides by kBoards - 1.
    static constexpr int kBoards = 500;
    static constexpr int kColumns = 10;
    static constexpr int kCardsPerColumn = 200;
    static constexpr int kTasks = 10000;
    static constexpr int kLabels = 500;
    static constexpr int kMembers = 50;

    // The order of the members matters: they are destroyed from the last to the first, so the
    // folder goes only after the engine and what was built on it.
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock {DateTime::local(2027, 3, 10, 9)};
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;

    // Padded to three digits, so that 7 gives "b007" and ids sort as text in the order of their
    // index.
    static QString boardId(int i) { return QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')); }
    // Unique only within a board: "c0" exists on every board, so a task needs its boardId beside
    // its columnId.
    static QString columnId(int c) { return QStringLiteral("c%1").arg(c); }
    // The card at the index of a column of the open board.
    static QString cardId(int column, int index)
    {
        if (column == 0 && index == 0)
            return QStringLiteral("focus");
        return QStringLiteral("t%1-%2").arg(column).arg(index, 3, 10, QLatin1Char('0'));
    }
    static QString labelId(int i) { return QStringLiteral("l%1").arg(i, 3, 10, QLatin1Char('0')); }
    static QString memberId(int i) { return QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')); }
    QString openBoard() const { return boardId(0); }

    BoardProfile()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // Made after the environment variable is set, so that the profile opens in the temporary
        // folder. The variable belongs to the whole process.
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        putSpace();
        putBoards();
        putLabels();
        putTasks();
        // The address is that of member 0 and "team" the id put by putSpace, so both name records
        // that exist by now.
        stores->setCurrentAccountEmail(QStringLiteral("ann@example.org"));
        stores->setCurrentSpace(QStringLiteral("team"));
        stores->raiseStorageRevision();
    }
    ~BoardProfile()
    {
        // The stores work on the open profile, so they go before it is closed.
        stores.reset();
        profiles->close();
    }

    void putSpace()
    {
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.createdAt = clock.now();
        team.remoteId = QStringLiteral("remote-team");
        for (int i = 0; i < kMembers; ++i) {
            const QString first = QString::fromLatin1(kFirstNames[i % std::size(kFirstNames)]);
            const QString name = i == 0 ? QStringLiteral("Ann Stone")
                : i == 1                ? QStringLiteral("Mia Stone")
                                        : first + QStringLiteral(" Member%1").arg(i);
            // Members 0 to 2, the current account among them, become owners and the rest editors.
            team.members.append({memberId(i), name,
                i == 0 ? QStringLiteral("ann@example.org")
                       : QStringLiteral("m%1@example.org").arg(i),
                i < 3 ? QStringLiteral("owner") : QStringLiteral("editor"), false, std::nullopt});
        }
        stores->spaceRepository().put(team);
    }

    void putBoards()
    {
        for (int f = 0; f < 25; ++f) {
            model::Folder folder;
            folder.id = QStringLiteral("f%1").arg(f, 2, 10, QLatin1Char('0'));
            folder.name = wordTitle(f + 3);
            folder.area = QStringLiteral("board");
            folder.spaceId = QStringLiteral("team");
            folder.createdAt = clock.now();
            stores->folderRepository().put(folder);
        }
        for (int i = 0; i < kBoards; ++i) {
            model::Board board;
            board.id = boardId(i);
            board.name = i == 0 ? QStringLiteral("Sprint") : wordTitle(i);
            board.spaceId = QStringLiteral("team");
            board.createdAt = clock.now();
            const int columns = i == 0 ? kColumns : 3;
            for (int c = 0; c < columns; ++c)
                board.columns.append({columnId(c),
                    c == columns - 1 ? QStringLiteral("done") : wordTitle(c + 40), c, c % 8, -1});
            board.doneColumnId = columnId(columns - 1);
            // Boards 0 to 99 stay outside folders. Board 100 goes to "f00", board 116 to "f01" and
            // board 499 to "f24" (399 / 16 = 24).
            if (i >= 100)
                board.folderId = QStringLiteral("f%1").arg((i - 100) / 16, 2, 10, QLatin1Char('0'));
            stores->boardRepository().put(board);
        }
    }

    void putLabels()
    {
        for (int i = 0; i < kLabels; ++i) {
            model::Tag label;
            label.id = labelId(i);
            label.name = wordTitle(i + 7);
            label.colorIndex = i % 10;
            label.boardId = openBoard();
            stores->tagRepository().put(label);
        }
    }

    model::Task card(
        const QString &id, const QString &board, const QString &column, int order, int i) const
    {
        return cardAt(clock, id, board, column, order, i);
    }

    // The i-th card of the profile, as the clock's now places it.
    static model::Task cardAt(const FakeClock &clock, const QString &id, const QString &board,
        const QString &column, int order, int i)
    {
        // The index i alone decides what a card carries. For i = 60: high priority, labels 0 and
        // 10, a description, a deadline in 10 days, a checklist and two comments.
        model::Task t;
        t.id = id;
        t.title = i % 3 == 0
            ? QStringLiteral("Write up the %1 for the next planning meeting").arg(wordTitle(i))
            : wordTitle(i);
        t.boardId = board;
        t.columnId = column;
        t.priority = i % 3 == 0 ? QStringLiteral("high")
            : i % 3 == 1        ? QStringLiteral("medium")
                                : QStringLiteral("low");
        t.order = order;
        // One minute older per index. The cast comes before the product because 36 × 60,000,000
        // already exceeds a 32-bit int.
        t.createdAt = clock.now().addMicroseconds(-int64_t(i) * 60'000'000);
        if (i % 2 == 0)
            t.tags.append(labelId(i % 12));
        if (i % 6 == 0)
            t.tags.append(labelId((i / 6) % 12));
        if (i % 4 == 0)
            t.description = QStringLiteral("Collect what the %1 needs, ask the team and put the "
                                           "open points on the board before Friday.")
                                .arg(wordTitle(i + 1));
        // Of the multiples of 5, i % 40 - 10 runs from -10 to 25 days in steps of 5, so some
        // deadlines are past, some are now and some are ahead.
        if (i % 5 == 0)
            t.deadline = clock.now().addMicroseconds(int64_t(i % 40 - 10) * 86'400'000'000);
        if (i % 10 == 0) {
            t.checklists.append({id + QStringLiteral("-cl"), QStringLiteral("Checklist"),
                {{id + QStringLiteral("-i1"), QStringLiteral("Draft"), true},
                    {id + QStringLiteral("-i2"), QStringLiteral("Review"), false},
                    {id + QStringLiteral("-i3"), QStringLiteral("Ship"), false}}});
            for (int k = 0; k < 2; ++k)
                t.comments.append({id + QStringLiteral("-m%1").arg(k),
                    QStringLiteral("Looks good, one question on the %1.").arg(wordTitle(i + k)),
                    t.createdAt, memberId(k + 1), QStringLiteral("Member"), {}});
        }
        return t;
    }

    // The task of the dialog benchmark: 300 comments, 10 checklists of 30 items.
    model::Task focusTask() const
    {
        // Index 1 meets none of the conditions for labels, description, deadline, checklist or
        // comments, so the card starts bare, with medium priority.
        model::Task t = card(cardId(0, 0), openBoard(), columnId(0), 0, 1);
        t.title = QStringLiteral("Prepare the spring release");
        t.description = QStringLiteral("Everything the release needs: notes, the store texts, "
                                       "screenshots and the announcement.\nOwner: Ann.");
        t.tags = {labelId(0), labelId(1), labelId(2)};
        t.deadline = clock.now().addMicroseconds(3 * 86'400'000'000LL);
        t.checklists.clear();
        for (int c = 0; c < 10; ++c) {
            model::Checklist list;
            list.id = QStringLiteral("cl%1").arg(c);
            list.title = QStringLiteral("Checklist %1: %2").arg(c + 1).arg(wordTitle(c));
            for (int k = 0; k < 30; ++k)
                list.items.append({QStringLiteral("cl%1-i%2").arg(c).arg(k),
                    QStringLiteral("Step %1 of %2").arg(k + 1).arg(wordTitle(c * 30 + k)),
                    k % 3 == 0});
            t.checklists.append(list);
        }
        t.comments.clear();
        for (int k = 0; k < 300; ++k) {
            const int author = k % kMembers;
            model::Comment comment;
            comment.id = QStringLiteral("m%1").arg(k, 3, 10, QLatin1Char('0'));
            comment.text = k % 5 == 0
                ? QStringLiteral("@Mia, can you check the %1 part? I left notes.").arg(wordTitle(k))
                : QStringLiteral("Done with the %1, moving on to the next item on the list.")
                      .arg(wordTitle(k));
            if (k % 5 == 0)
                comment.mentions = {memberId(1)};
            // From 300 hours ago for the first comment to one hour ago for the last, so the list
            // is appended oldest first.
            comment.createdAt = clock.now().addMicroseconds(-int64_t(300 - k) * 3'600'000'000);
            comment.authorId = memberId(author);
            comment.authorName = QStringLiteral("Member %1").arg(author);
            t.comments.append(comment);
        }
        return t;
    }

    void putTasks()
    {
        // i runs on through both loops and counts the tasks put: 0 to 1999 on the open board, 2000
        // to 9999 elsewhere. The focus task uses up index 0 although it is built from index 1.
        int i = 0;
        for (int c = 0; c < kColumns; ++c)
            for (int k = 0; k < kCardsPerColumn; ++k, ++i)
                stores->taskRepository().put(c == 0 && k == 0
                        ? focusTask()
                        : card(cardId(c, k), openBoard(), columnId(c), k, i));
        for (int j = 0; i < kTasks; ++i, ++j) {
            // Deals the cards round boards 1 to 499, skipping the open one. Board 1 gets j = 0,
            // 499, 998, which land in columns c0, c1, c2 with orders 0, 1, 2; orders within a
            // column therefore rise with gaps. The column is j % 3 because these boards have three
            // columns.
            const int board = 1 + j % (kBoards - 1);
            stores->taskRepository().put(card(QStringLiteral("o%1").arg(j, 4, 10, QLatin1Char('0')),
                boardId(board), columnId(j % 3), j / (kBoards - 1), i));
        }
    }
};

} // namespace tav::bench
