#pragma once

#include "base/date_time.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace tav::model {

// The changeable fields of an event; a field left out (or none given) keeps its value.
struct EventChanges
{
    std::optional<DateTime> startDate {};
    std::optional<DateTime> endDate {};
    std::optional<QString> category {};
    std::optional<qint64> colorIndex {};
    std::optional<bool> isPinned {};
    std::optional<qint64> pinnedWeekday {};
    std::optional<QStringList> tags {};
    std::optional<double> sortOrder {};
    std::optional<QString> spaceId {};
};

// An entry of the week planner.
struct Event
{
    QString id {};
    QString title {};
    std::optional<QString> description {};
    DateTime startDate {};
    DateTime endDate {};
    std::optional<QString> startTime {}; // time of day as text
    std::optional<QString> endTime {};
    QString category {}; // id of an EventCategory
    qint64 colorIndex = 0;
    std::optional<QString> reminder {};
    bool isAllDay = false;
    std::optional<QString> recurrence {};
    bool isPinned = false; // pinned to a weekday of every week
    std::optional<qint64> pinnedWeekday {};
    QStringList tags {};
    double sortOrder = 0.0; // ascending among the events shown together
    std::optional<QString> spaceId {};

    Event copyEvent(const EventChanges &changes = {}) const;

    friend bool operator==(const Event &, const Event &) = default;
};

// Not pinned and without a start time: its place among the day's events is its sortOrder.
bool isUntimedEvent(const Event &event);

// What the week planner's editor changes on an event that exists; every other field keeps what
// is stored when the edit is saved.
struct EventEdit
{
    QString title {};
    DateTime startDate {};
    DateTime endDate {};
    std::optional<QString> startTime {};
    QString category {};
    qint64 colorIndex = 0;
    bool isPinned = false;
    std::optional<qint64> pinnedWeekday {};
};

// A category of events. Two categories are the same when their ids are equal, whatever their
// name or colour; the hash follows the id for that reason.
struct EventCategory
{
    QString id {};
    QString name {};
    qint64 colorIndex = 0;

    friend bool operator==(const EventCategory &a, const EventCategory &b) { return a.id == b.id; }
    friend size_t qHash(const EventCategory &category, size_t seed = 0) noexcept
    {
        return qHash(category.id, seed);
    }
};

// The order of events' sort orders: numbers ascending, NaN after every number.
bool sortOrderBefore(double a, double b);

} // namespace tav::model

template <> struct std::hash<tav::model::EventCategory>
{
    size_t operator()(const tav::model::EventCategory &category) const noexcept
    {
        return qHash(category.id);
    }
};
