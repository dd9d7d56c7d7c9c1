/*
 * Turns a server reply into a version and per-collection lists of raw JSON items. The version is
 * checked first, then the changes are sorted by member name; the items themselves are not
 * inspected here, so a bad record does not fail the whole reply at this point.
 */
#include "services/sync/client/sync_result.h"

#include "base/errors.h"

#include <cmath>
#include <limits>

namespace tav::sync {

// Counts items as sent, so an id listed twice counts twice.
size_t SyncResult::changeCount() const
{
    size_t n = 0;
    for (const auto &[collection, records] : upserts)
        n += records.size();
    for (const auto &[collection, ids] : deletes)
        n += ids.size();
    return n;
}

namespace {

qint64 readVersion(const Json &reply)
{
    const auto it = reply.find("version");
    if (it == reply.end() || !it->is_number())
        throw TypeError("the server's reply has no version number");
    if (it->is_number_unsigned() || it->is_number_integer()) {
        const qint64 version = jsonInteger<qint64>(*it, "the reply's version");
        if (version < 0)
            throw TypeError("the server's version must not be negative");
        return version;
    }
    // Takes the whole part of a fraction: 12.9 gives 12, and -0.5 gives 0 because truncation comes
    // before the sign check.
    const double value = std::trunc(it->get<double>());
    // The largest qint64 rounds up to 2^63 as a double, so >= is needed: converting 2^63 itself
    // would overflow.
    if (!std::isfinite(value) || value < 0 || value >= double(std::numeric_limits<qint64>::max()))
        throw TypeError("the server's version is out of range: " + dumpJson(*it));
    return qint64(value);
}

} // namespace

SyncResult readSyncResult(Json reply)
{
    if (!reply.is_object())
        throw TypeError("the server's reply must be a JSON object");
    SyncResult result;
    result.version = readVersion(reply);
    const auto changes = reply.find("changes");
    if (changes == reply.end() || changes->is_null())
        return result;
    if (!changes->is_object())
        throw TypeError("the reply's changes must be an object, not " + jsonKindName(*changes));
    for (auto &[name, value] : changes->items()) {
        const size_t dot = name.find('.');
        // Exactly one dot is accepted: tasks.upserts is split at index 5, while a.b.upserts is
        // skipped.
        if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos)
            continue;
        const std::optional<Collection> collection
            = collectionNamed(std::string_view(name).substr(0, dot));
        const std::string_view kind = std::string_view(name).substr(dot + 1);
        if (!collection || (kind != "upserts" && kind != "deletes"))
            continue;
        // Checked only once the name is recognised, so an ignored member may hold a value of any
        // kind.
        if (!value.is_array())
            throw TypeError("the reply's " + name + " must be an array");
        // `reply` was taken by value, so its items can be moved out instead of copied.
        std::vector<Json> items(
            std::make_move_iterator(value.begin()), std::make_move_iterator(value.end()));
        if (kind == "upserts")
            result.upserts.emplace_back(*collection, std::move(items));
        else
            result.deletes.emplace_back(*collection, std::move(items));
    }
    return result;
}

} // namespace tav::sync
