#pragma once

// Keeps the viewport of the canvas and saves it per brainstorm: restore on start and on a
// switch, a save 400 ms after the last rebuild, at once on a switch and when the canvas goes.
// Time is given by the caller (milliseconds), so tests run on a fake clock; the page drives the
// due save with a timer.

#include "brainstorm/logic/view/viewport.h"

#include <QString>

#include <functional>
#include <optional>

namespace tav::store {
class Value;
}

namespace tav::brainstorm {

class ViewportKeeper
{
public:
    using Read = std::function<store::Value(const QString &key)>;
    using Write = std::function<void(const QString &key, const store::Value &value)>;

    ViewportKeeper(Read read, Write write);

    const Viewport &viewport() const { return m_viewport; }
    void setViewport(const Viewport &viewport) { m_viewport = viewport; }
    // The brainstorm whose viewport the fields hold.
    const std::optional<QString> &ownerId() const { return m_owner; }
    // When the pending save is due; none when nothing is pending.
    std::optional<qint64> saveDueAt() const { return m_dueAt; }
    bool disposed() const { return m_disposed; }

    // Reads the brainstorm's stored viewport (the default view when missing or malformed) and
    // makes it the owner.
    void restore(const QString &brainstormId);
    // Every rebuild: a pending save moves to 400 ms from now. Nothing without an owner.
    void scheduleSave(qint64 nowMs);
    // The timer's tick: saves when the pending save is due. A tick that came early (timers may
    // fire a little before their time) saves nothing and answers how many milliseconds are
    // left, so that the caller waits again; none when nothing is pending any more.
    std::optional<qint64> poll(qint64 nowMs);
    // Cancels the pending save and writes the owner's viewport at once.
    void save();
    // The selected brainstorm changed: saves the old owner's viewport at once, then restores the
    // new one's; a switch to none keeps the owner and the view.
    void switched(const std::optional<QString> &previous, const std::optional<QString> &next);
    // The canvas goes: one last save; afterwards nothing is read or written.
    void dispose();

private:
    Read m_read;
    Write m_write;
    Viewport m_viewport;
    std::optional<QString> m_owner;
    std::optional<qint64> m_dueAt;
    bool m_disposed = false;
};

} // namespace tav::brainstorm
