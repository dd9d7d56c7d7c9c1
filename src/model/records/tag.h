#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace tav::model {

// The changeable fields of a label; a field left out (or none given) keeps its value.
struct TagChanges
{
    std::optional<QString> name {};
    std::optional<qint64> colorValue {};
    std::optional<QString> boardId {};
};

// A board label. Two labels are the same label when their ids are equal, whatever their name
// or colour; the hash follows the id for that reason.
struct Tag
{
    QString id {};
    QString name {};
    qint64 colorIndex = 0;
    qint64 colorValue = -1; // ARGB, -1 for none
    std::optional<QString> boardId {}; // the board the label belongs to

    Tag copyTag(const TagChanges &changes = {}) const;

    friend bool operator==(const Tag &a, const Tag &b) { return a.id == b.id; }
    friend size_t qHash(const Tag &tag, size_t seed = 0) noexcept { return qHash(tag.id, seed); }
};

} // namespace tav::model

template <> struct std::hash<tav::model::Tag>
{
    size_t operator()(const tav::model::Tag &tag) const noexcept { return qHash(tag.id); }
};
