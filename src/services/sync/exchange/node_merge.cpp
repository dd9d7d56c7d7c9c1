#include "services/sync/exchange/node_merge.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace tav::sync {

namespace {

// A field both sides hold: theirs where only they changed it, else ours.
template <typename T> T pick(const T *base, const T &ours, const T &theirs)
{
    return base && ours == *base ? theirs : ours;
}

// What identifies an entry of a list: the text itself for node ids, the first three ":"-parts
// (target and the two sides) for a connection text.
using KeyOf = QString (*)(const QString &);

QString wholeText(const QString &text)
{
    return text;
}

QString connectionKey(const QString &text)
{
    return text.section(QLatin1Char(':'), 0, 2);
}

QHash<QString, QString> byKey(const QStringList &list, KeyOf keyOf)
{
    QHash<QString, QString> index;
    for (const QString &entry : list)
        index.insert(keyOf(entry), entry);
    return index;
}

// Lists of keyed texts, merged entry by entry.
QStringList mergeKeyed(
    const QStringList *base, const QStringList &ours, const QStringList &theirs, KeyOf keyOf)
{
    const QHash<QString, QString> baseKeys
        = base ? byKey(*base, keyOf) : QHash<QString, QString> {};
    const QHash<QString, QString> ourKeys = byKey(ours, keyOf);
    const QHash<QString, QString> theirKeys = byKey(theirs, keyOf);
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

std::pair<double, double> placeOf(const model::BrainstormNode &node)
{
    return {node.x, node.y};
}

std::pair<double, double> sizeOf(const model::BrainstormNode &node)
{
    return {node.width, node.height};
}

} // namespace

model::BrainstormNode mergeNode(const std::optional<model::BrainstormNode> &base,
    const model::BrainstormNode &ours, const model::BrainstormNode &theirs)
{
    using Node = model::BrainstormNode;
    const Node *b = base ? &*base : nullptr;
    const auto field = [&](auto Node::*member) {
        return pick(b ? &(b->*member) : nullptr, ours.*member, theirs.*member);
    };
    // Two numbers that count as one field.
    const auto pair = [&](std::pair<double, double> (*of)(const Node &)) {
        return b && of(ours) == of(*b) ? of(theirs) : of(ours);
    };
    Node merged = ours;
    merged.label = field(&Node::label);
    merged.colorIndex = field(&Node::colorIndex);
    merged.size = field(&Node::size);
    merged.parentId = field(&Node::parentId);
    std::tie(merged.x, merged.y) = pair(&placeOf);
    merged.shape = field(&Node::shape);
    merged.imagePath = field(&Node::imagePath);
    std::tie(merged.width, merged.height) = pair(&sizeOf);
    merged.connectedTo = mergeKeyed(
        b ? &b->connectedTo : nullptr, ours.connectedTo, theirs.connectedTo, &wholeText);
    merged.description = field(&Node::description);
    merged.cornerRadius = field(&Node::cornerRadius);
    merged.strokeColorIndex = field(&Node::strokeColorIndex);
    merged.strokeWidth = field(&Node::strokeWidth);
    merged.fontSize = field(&Node::fontSize);
    merged.connections = mergeKeyed(
        b ? &b->connections : nullptr, ours.connections, theirs.connections, &connectionKey);
    merged.rotation = field(&Node::rotation);
    merged.opacity = field(&Node::opacity);
    merged.fillColorIndex = field(&Node::fillColorIndex);
    merged.penPoints = field(&Node::penPoints);
    return merged;
}

} // namespace tav::sync
