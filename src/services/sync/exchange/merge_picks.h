#pragma once

// The pieces both sides' changes of one record are put together from (see record_merge.h and
// node_merge.h), against the base: the state both sides last agreed on, none when there is none.

#include <QHash>
#include <QSet>
#include <QStringList>

namespace tav::sync::merging {

// A field both sides hold: theirs where only they changed it, else ours.
template <typename T> T pick(const T *base, const T &ours, const T &theirs)
{
    return base && ours == *base ? theirs : ours;
}

// A field made of several: taken whole from the side that changed any part of it.
template <typename R, typename F>
auto pickWhole(const R *base, const R &ours, const R &theirs, F partsOf)
{
    auto mine = partsOf(ours);
    if (base && mine == partsOf(*base))
        return partsOf(theirs);
    return mine;
}

// What identifies an entry of a list of texts.
using KeyOf = QString (*)(const QString &);

inline QString wholeText(const QString &text)
{
    return text;
}

// Lists of keyed texts, merged entry by entry: one added on either side is kept, one removed on
// either side is gone, one both hold is picked as a field. Ours keep their order; theirs that
// ours lacks follow. Without a base nothing counts as removed.
inline QStringList mergeKeyed(const QStringList *base, const QStringList &ours,
    const QStringList &theirs, KeyOf keyOf = &wholeText)
{
    const auto byKey = [keyOf](const QStringList &list) {
        QHash<QString, QString> index;
        for (const QString &entry : list)
            index.insert(keyOf(entry), entry);
        return index;
    };
    const QHash<QString, QString> baseKeys = base ? byKey(*base) : QHash<QString, QString> {};
    const QHash<QString, QString> ourKeys = byKey(ours);
    const QHash<QString, QString> theirKeys = byKey(theirs);
    QStringList merged;
    QSet<QString> taken;
    for (const QString &entry : ours) {
        const QString key = keyOf(entry);
        if (taken.contains(key))
            continue;
        const auto known = baseKeys.constFind(key);
        const auto other = theirKeys.constFind(key);
        if (other == theirKeys.cend()) {
            // Removed there, or new here.
            if (known == baseKeys.cend()) {
                merged.append(entry);
                taken.insert(key);
            }
            continue;
        }
        merged.append(pick(known == baseKeys.cend() ? nullptr : &*known, entry, *other));
        taken.insert(key);
    }
    for (const QString &entry : theirs) {
        // New there (one removed here is in the base).
        const QString key = keyOf(entry);
        if (!ourKeys.contains(key) && !baseKeys.contains(key) && !taken.contains(key)) {
            merged.append(entry);
            taken.insert(key);
        }
    }
    return merged;
}

} // namespace tav::sync::merging
