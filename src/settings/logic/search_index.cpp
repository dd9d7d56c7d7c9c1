/*
 * Builds a searchable list of boards, brainstorms, folders and spaces and finds the best matches
 * for a query. build lower-cases the titles into one long text, m_folded, and each entry remembers
 * its range in it. rank scans that text once from front to back, maps matches to entries and keeps
 * the best few as packed numbers; recentResults looks entries up by kind and id instead. Both
 * return items through item(), which adds the space's id and name. Entries have to stay in the
 * order of their text, because the scan only moves forward.
 */
#include "settings/logic/search_index.h"

#include "model/repositories/stores.h"
#include "settings/logic/search_ranking.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace tav::settings {

using model::HitKind;

namespace {

// Follows each title in m_folded, so the end of one title and the start of the next never read as
// one word.
constexpr QChar kSeparator = QChar(0);

// The three ranking keys and the index packed so that a smaller number ranks first.
quint64 rankKey(int matchClass, int kindRank, qsizetype titleLength, qsizetype index)
{
    // The class takes the bits from 60 up, the kind 58 and 59, the length 32 to 57 and the index
    // the low 32. Longer titles are capped at 67108863 so they cannot spill into the kind, whose
    // rank has to stay within 0 to 3. Class 1, kind 2, length 5 and index 7 give
    // 0x1800000500000007.
    const quint64 length = static_cast<quint64>(std::min<qsizetype>(titleLength, (1 << 26) - 1));
    return (static_cast<quint64>(matchClass) << 60) | (static_cast<quint64>(kindRank) << 58)
        | (length << 32) | static_cast<quint64>(index);
}

} // namespace

SearchSources readSearchSources(model::Stores &stores)
{
    SearchSources sources;
    // One failed read discards everything, so the index is never built from half a profile.
    try {
        sources.spaces = stores.spaces().value();
        sources.brainstorms = stores.brainstormRepository().allBrainstormsByOrder();
        sources.boards = stores.boardRepository().all();
        sources.folders = stores.folderRepository().all();
    } catch (const std::exception &) {
        // No profile open: nothing to find.
        return {};
    }
    return sources;
}

SearchIndex SearchIndex::build(const SearchSources &sources)
{
    SearchIndex index;
    QHash<QString, qint32> spaceIndex;
    index.m_spaces.reserve(static_cast<size_t>(sources.spaces.size()));
    for (const model::Space &space : sources.spaces) {
        // A later space of the same id names it, as a table built in list order would.
        spaceIndex.insert(space.id, static_cast<qint32>(index.m_spaces.size()));
        index.m_spaces.push_back(SpaceName {space.id, space.name});
    }
    const qsizetype count = sources.brainstorms.size() + sources.boards.size()
        + sources.folders.size() + sources.spaces.size();
    index.m_entries.reserve(static_cast<size_t>(count));
    qsizetype textLength = 0;
    for (const model::Brainstorm &b : sources.brainstorms)
        textLength += b.name.size() + 1;
    for (const model::Board &b : sources.boards)
        textLength += b.name.size() + 1;
    for (const model::Folder &f : sources.folders)
        textLength += f.name.size() + 1;
    for (const model::Space &s : sources.spaces)
        textLength += s.name.size() + 1;
    // Lower-casing can lengthen a text, so a sixteenth is added: 1600 characters reserve 1700. The
    // squeeze at the end gives back what was not needed.
    index.m_folded.reserve(textLength + textLength / 16);

    // An item without a space id belongs to the personal space. An unknown space gives -1 and the
    // item is left out below, which keeps entry.space a valid position in m_spaces for item().
    const auto spaceOf = [&spaceIndex](const std::optional<QString> &spaceId) {
        return spaceIndex.value(spaceId.value_or(model::kPersonalSpaceId), -1);
    };
    for (const model::Brainstorm &b : sources.brainstorms)
        if (const qint32 space = spaceOf(b.spaceId); space >= 0)
            index.add(HitKind::brainstorm, b.id, b.name, space, 0, b.name.toLower());
    for (const model::Board &b : sources.boards)
        if (const qint32 space = spaceOf(b.spaceId); space >= 0)
            index.add(HitKind::board, b.id, b.name, space, 0, b.name.toLower());

    // Folders by lower-cased name, ties in their given order (the folder list's own rule).
    struct Named
    {
        // Lower-cased once per folder, then used both for the many comparisons of the sort and as
        // the folded title.
        QString lower;
        const model::Folder *folder;
    };
    std::vector<Named> folders;
    folders.reserve(static_cast<size_t>(sources.folders.size()));
    for (const model::Folder &f : sources.folders)
        folders.push_back(Named {f.name.toLower(), &f});
    std::stable_sort(folders.begin(), folders.end(),
        [](const Named &a, const Named &b) { return a.lower < b.lower; });
    for (const Named &named : folders)
        if (const qint32 space = spaceOf(named.folder->spaceId); space >= 0)
            index.add(HitKind::folder, named.folder->id, named.folder->name, space, 0, named.lower);

    // Spaces come last and are the only entries with a member count; each refers to its own id in
    // m_spaces.
    for (const model::Space &s : sources.spaces)
        index.add(HitKind::space, s.id, s.name, spaceIndex.value(s.id),
            static_cast<qint32>(s.members.size()), s.name.toLower());
    index.m_folded.squeeze();
    return index;
}

void SearchIndex::add(HitKind kind, const QString &id, const QString &title, qint32 space,
    qint32 memberCount, const QString &folded)
{
    Entry entry;
    entry.id = id;
    entry.title = title;
    entry.space = space;
    entry.memberCount = memberCount;
    entry.kind = kind;
    // The range excludes the separator: a first title "Plan" covers 0 to 4, the separator sits at
    // 4 and the next title starts at 5.
    entry.foldedStart = static_cast<quint32>(m_folded.size());
    m_folded += folded;
    entry.foldedEnd = static_cast<quint32>(m_folded.size());
    m_folded += kSeparator;
    m_entries.push_back(std::move(entry));
}

SearchItem SearchIndex::item(qsizetype index) const
{
    const Entry &entry = m_entries[static_cast<size_t>(index)];
    const SpaceName &space = m_spaces[static_cast<size_t>(entry.space)];
    return SearchItem {entry.kind, entry.id, entry.title, space.id, space.name, entry.memberCount};
}

QList<SearchItem> SearchIndex::items() const
{
    QList<SearchItem> all;
    all.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        all.append(item(i));
    return all;
}

QList<SearchItem> SearchIndex::rank(const QString &query) const
{
    const QString q = normalisedQuery(query);
    if (q.isEmpty() || m_entries.empty())
        return {};
    const qsizetype length = q.size();
    // A piece of a title holds no white space, so a query containing some can match only at the
    // title's start or as an inner match.
    const bool queryHasSpace
        = std::any_of(q.cbegin(), q.cend(), [](QChar c) { return c.isSpace(); });
    // The toolkit's search of a text in a text: one character is a vectorised scan, a few a
    // rolling hash, so a short query (the common case while typing) costs one pass at memory
    // speed.
    const QStringView needle(q);
    const QStringView text(m_folded);
    const auto indexIn = [&text, &needle](qsizetype from) { return text.indexOf(needle, from); };

    // The best keys so far, ascending.
    std::array<quint64, kMaxSearchResults> top {};
    size_t found = 0;
    const auto offer = [&top, &found](quint64 key) {
        // Once the list is full, a key no better than the last is dropped without moving anything.
        if (found == top.size() && key >= top.back())
            return;
        // Insertion from the back. With 10, 20 and 40 held and 30 offered, 40 moves up one place
        // and 30 takes its slot; in a full list the last key is overwritten instead.
        size_t at = std::min(found, top.size() - 1);
        while (at > 0 && top[at - 1] > key) {
            top[at] = top[at - 1];
            --at;
        }
        top[at] = key;
        found = std::min(found + 1, top.size());
    };

    size_t entry = 0;
    qsizetype pos = indexIn(0);
    while (pos >= 0) {
        // Positions only grow, so entry never has to go back and the whole scan passes over the
        // entries once.
        while (m_entries[entry].foldedEnd < pos)
            ++entry;
        const Entry &e = m_entries[entry];
        const qsizetype end = e.foldedEnd;
        // A match that runs past the title's end, into the separator or beyond, does not count.
        if (pos + length <= end) {
            // 0 is a match at the title's start, 1 at the start of a later piece, 2 anywhere else.
            // For "pl", "Plan" gets 0, "My plan" 1 and "Display" 2.
            int cls = 2;
            if (pos == e.foldedStart) {
                cls = 0;
            } else if (!queryHasSpace) {
                // A piece starts where white space ends; any occurrence of this title may be one.
                for (qsizetype at = pos; at >= 0 && at + length <= end; at = indexIn(at + 1)) {
                    // at is at least 1 here, because a match at the title's start was handled
                    // above.
                    if (text[at - 1].isSpace()) {
                        cls = 1;
                        break;
                    }
                }
            }
            offer(rankKey(cls, kindRank(e.kind), e.title.size(), static_cast<qsizetype>(entry)));
        }
        // Every later occurrence in this title was looked at or cannot do better.
        pos = indexIn(end + 1);
    }

    QList<SearchItem> results;
    results.reserve(static_cast<qsizetype>(found));
    // The low 32 bits of a key are the entry's index, so the keys alone are enough to build the
    // results in order.
    for (size_t i = 0; i < found; ++i)
        results.append(item(static_cast<qsizetype>(top[i] & 0xFFFFFFFFu)));
    return results;
}

QList<SearchItem> SearchIndex::recentResults(const QList<RecentItem> &recents) const
{
    if (recents.isEmpty())
        return {};
    // The ids are gathered first so that one pass over the entries serves all the recent items.
    QSet<QString> ids;
    for (const RecentItem &recent : recents)
        ids.insert(recent.id);
    // The first index entry of each wanted kind and id.
    QHash<QString, qsizetype> firstBoard;
    QHash<QString, qsizetype> firstBrainstorm;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.kind != HitKind::board && e.kind != HitKind::brainstorm)
            continue;
        if (!ids.contains(e.id))
            continue;
        // Boards and brainstorms have separate tables because they may share an id.
        QHash<QString, qsizetype> &first = e.kind == HitKind::board ? firstBoard : firstBrainstorm;
        if (!first.contains(e.id))
            first.insert(e.id, static_cast<qsizetype>(i));
    }
    QList<SearchItem> results;
    for (const RecentItem &recent : recents) {
        const QHash<QString, qsizetype> &first
            = recent.kind == HitKind::board ? firstBoard : firstBrainstorm;
        // An item no longer in the index is passed over and takes up none of the shown places; the
        // order of recents is kept.
        const auto it = first.constFind(recent.id);
        if (it == first.constEnd())
            continue;
        results.append(item(*it));
        if (results.size() >= kMaxShownRecents)
            break;
    }
    return results;
}

} // namespace tav::settings
