/*
 * Places one client's board screen in a plain window and lets a test work with it. The constructor
 * connects the screen to the client's state; after that, drops are sent as Qt drag events to the
 * column widgets, and tasks are opened through the screen. A completed drop or an opened task is
 * followed by settle(), so a caller can read the shown cards or the dialog right afterwards.
 */
#include "board_page.h"

#include "accounts/auth_controller.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/drag_payload.h"
#include "boards/details/task_detail_dialog.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tav::app::testing {

BoardPage::BoardPage(TeamClient &client, const QString &boardId)
    : m_window(std::make_unique<QWidget>())
{
    AppState &state = *client.state;
    // The bindings are tied to this window, not to the application, so pages of different clients
    // can exist side by side.
    ui::setShortcutBindingsContext(m_window.get(), &state.shortcutBindings());
    state.setSelectedBoardId(boardId);
    // The window is the screen's parent and owns it; m_screen stays valid as long as m_window
    // does.
    m_screen = new boards::BoardScreen(
        state.stores(), state.selectedBoardId(),
        [&state](std::optional<QString> id) { state.setSelectedBoardId(std::move(id)); },
        m_window.get());
    // The task dialog's comments are by the signed-in account.
    boards::TaskDetailHooks hooks;
    // The account is looked up at each call, so a later sign-in or sign-out is seen.
    hooks.account = [&state]() -> std::optional<boards::CommentAccount> {
        const std::optional<accounts::Account> account = state.auth().currentAccount().value();
        if (!account)
            return std::nullopt;
        return boards::CommentAccount {account->id, account->name, account->email};
    };
    m_screen->setTaskDetailHooks(hooks);
    m_window->resize(1300, 860);
    m_screen->setGeometry(0, 0, 1300, 860);
    m_window->setWindowTitle(client.name);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get())) << client.name.toStdString();
    settle();
}

BoardPage::~BoardPage()
{
    // Dialogs are closed and their queued work is run while the window still exists.
    for (ui::BlurredDialog *d : m_window->findChildren<ui::BlurredDialog *>())
        if (!d->isClosed())
            d->close();
    settle();
}

void BoardPage::activate()
{
    QApplication::setActiveWindow(m_window.get());
    // An open task dialog keeps the keyboard.
    if (!dialog())
        m_screen->setFocus(Qt::OtherFocusReason);
    settle();
}

boards::CardListView *BoardPage::cards(const QString &columnId) const
{
    // A column that is not on screen gives null, which shownTitles() and shownIds() turn into an
    // empty list.
    boards::BoardColumnView *column = m_screen->columnsView()->columnView(columnId);
    return column ? column->cardList() : nullptr;
}

QStringList BoardPage::shownTitles(const QString &columnId) const
{
    QStringList titles;
    if (const boards::CardListView *list = cards(columnId))
        for (const model::Task &task : list->cards())
            titles.append(task.title);
    return titles;
}

QStringList BoardPage::shownIds(const QString &columnId) const
{
    QStringList ids;
    if (const boards::CardListView *list = cards(columnId))
        for (const model::Task &task : list->cards())
            ids.append(task.id);
    return ids;
}

void BoardPage::dropCard(const QString &taskId, const QString &columnId, qsizetype slot)
{
    boards::BoardColumnView *target = m_screen->columnsView()->columnView(columnId);
    if (!target)
        return;
    boards::CardListView *list = target->cardList();
    // The upper part of card `slot` lies in the zone of the slot above it; past the last card
    // is the slot after it.
    const QRectF card = list->cardRect(slot);
    // A card whose top is at 80 gives y = 84. A slot without a card has a null rectangle and gives
    // a point 2 pixels above the list's lower edge.
    const QPointF inList = card.isNull() ? QPointF(list->width() / 2.0, list->height() - 2.0)
                                         : QPointF(card.center().x(), card.top() + 4);
    // The events go to the column, so the point is converted from the list's coordinates to the
    // column's.
    const QPoint at = list->mapTo(target, inList.toPoint());
    // The events carry only a pointer to this data, so it has to live until the drop has been
    // handled.
    std::unique_ptr<QMimeData> data(boards::makeDragPayload(boards::cardMimeType(), taskId));
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    settle();
}

boards::TaskDetailDialog *BoardPage::openTask(const QString &taskId)
{
    activate();
    m_screen->openTask(taskId);
    settle();
    return dialog();
}

boards::TaskDetailDialog *BoardPage::dialog() const
{
    for (boards::TaskDetailDialog *d : m_window->findChildren<boards::TaskDetailDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

void BoardPage::settle()
{
    // Handling one event can post another, hence several rounds. Deferred deletes are sent
    // explicitly because processEvents() may leave them queued.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace tav::app::testing
