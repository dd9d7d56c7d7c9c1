/*
 * Turns the stores' folders and brainstorms into the sidebar's row widgets and runs the drags that
 * start on them. A change in a connected source, or a new filter text, leads to rebuild, which
 * throws the rows away and makes new ones from a freshly computed list. While startDrag is at work
 * m_dragged is set, and rebuild then only notes the request, to be met after the drag. Presence
 * takes a shorter way and refreshes the brainstorm rows already there.
 */
#include "brainstorm/library/brainstorm_tree.h"

#include "brainstorm/library/library_menus.h"
#include "brainstorm/library/library_rows.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::brainstorm {

// The caller owns the result; startDrag hands it on to the QDrag.
QMimeData *libraryDragData(const QString &payload)
{
    auto *data = new QMimeData;
    data->setData(QString(kLibraryDragMimeType), payload.toUtf8());
    return data;
}

std::optional<QString> libraryDragPayload(const QMimeData *data)
{
    // Asking for the format first keeps an empty payload of ours apart from a foreign drag, since
    // both would read as empty bytes.
    if (!data || !data->hasFormat(QString(kLibraryDragMimeType)))
        return std::nullopt;
    return QString::fromUtf8(data->data(QString(kLibraryDragMimeType)));
}

BrainstormTree::BrainstormTree(model::Stores &stores, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_collapsed(model::CollapsedFoldersNotifier::of(stores))
    , m_callbacks(std::move(callbacks))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("brainstormTree"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (const NotifierBase *source :
        std::initializer_list<const NotifierBase *> {&stores.brainstorms(), &stores.folders(),
            &stores.selectedBrainstormId(), &stores.currentSpaceRole(), &m_collapsed})
        connect(source, &NotifierBase::changed, this, &BrainstormTree::rebuild);
    rebuild();
}

bool BrainstormTree::canEdit() const
{
    return m_stores.canEdit();
}

void BrainstormTree::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

void BrainstormTree::selectBrainstorm(const QString &brainstormId)
{
    if (m_callbacks.onSelect)
        m_callbacks.onSelect(brainstormId);
}

void BrainstormTree::newBrainstormInFolder(const std::optional<QString> &folderId)
{
    if (m_callbacks.onNewBrainstormInFolder)
        m_callbacks.onNewBrainstormInFolder(folderId);
}

QMenu *BrainstormTree::showBrainstormNewMenu(QWidget *button)
{
    // The namespace is needed: the plain name would find this method and hide the free function.
    return brainstorm::showBrainstormNewMenu(*this, button);
}

void BrainstormTree::setPresence(PresenceByItem presence)
{
    if (m_presence == presence)
        return;
    m_presence = std::move(presence);
    // Only the badges change: the rows stay.
    for (BrainstormRow *row : findChildren<BrainstormRow *>(Qt::FindDirectChildrenOnly))
        row->refreshPresence();
}

void BrainstormTree::startDrag(
    QWidget *source, const QString &payload, const QPixmap &card, const QPoint &hotSpot)
{
    // Set before the drag begins, because its event loop delivers store changes, and a rebuild
    // then would remove the row being dragged.
    m_dragged = payload;
    // The tree may be destroyed while that loop runs, so no member is touched afterwards until
    // this pointer has been checked.
    QPointer<BrainstormTree> self(this);
    if (m_dragStarter) {
        m_dragStarter(source, payload, card, hotSpot);
    } else {
        auto *drag = new QDrag(source);
        drag->setMimeData(libraryDragData(payload));
        drag->setPixmap(card);
        drag->setHotSpot(hotSpot);
        drag->exec(Qt::MoveAction);
    }
    if (!self)
        return;
    // Has to come before the postponed rebuild, which would otherwise be put off once more.
    m_dragged.reset();
    // The rows stay while the drag runs; the changes of its drop show now.
    if (m_rebuildPending)
        QTimer::singleShot(0, this, &BrainstormTree::rebuild);
}

void BrainstormTree::rebuild()
{
    if (m_dragged) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // A row may be running its own handler right now: it goes once that has returned.
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop; without hiding, the old row would stay visible
            // among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt gives up the layout item but not its widget; spacings and the stretch have no
        // widget and end here.
        delete item;
    }
    m_rows = buildTreeRows(brainstormFoldersOf(m_stores.folders().value()),
        m_stores.brainstorms().value(), m_stores.selectedBrainstormId().value(), m_filter,
        m_collapsed.value());
    for (const TreeRow &row : m_rows) {
        switch (row.kind) {
        case TreeRow::Kind::folder: {
            auto *w = new BrainstormFolderRow(*this, row, this);
            m_layout->addWidget(w);
            break;
        }
        case TreeRow::Kind::brainstorm: {
            auto *w = new BrainstormRow(*this, row, this);
            m_layout->addWidget(w);
            break;
        }
        case TreeRow::Kind::gap:
            m_layout->addWidget(new BrainstormDropGap(*this, row, this));
            break;
        case TreeRow::Kind::dropOutZone:
            m_layout->addSpacing(4);
            m_layout->addWidget(new FolderDropOutZone(*this, row, this));
            break;
        }
    }
    // Takes the spare height, so that a short list stays at the top.
    m_layout->addStretch(1);
}

} // namespace tav::brainstorm
