/*
 * One viewport, its owner's id and an optional due time sit between the injected read and write
 * functions. scheduleSave only sets the due time, poll compares it with the caller's clock, and
 * everything that writes goes through save.
 */
#include "brainstorm/logic/view/viewport_keeper.h"

#include "store/value.h"

namespace tav::brainstorm {

ViewportKeeper::ViewportKeeper(Read read, Write write)
    : m_read(std::move(read))
    , m_write(std::move(write))
{ }

void ViewportKeeper::restore(const QString &brainstormId)
{
    if (m_disposed)
        return;
    m_viewport = decodeViewport(m_read(viewportKey(brainstormId)));
    m_owner = brainstormId;
}

void ViewportKeeper::scheduleSave(qint64 nowMs)
{
    if (m_disposed || !m_owner)
        return;
    m_dueAt = nowMs + kViewportSaveDelayMs;
}

std::optional<qint64> ViewportKeeper::poll(qint64 nowMs)
{
    if (!m_dueAt)
        return std::nullopt;
    if (nowMs < *m_dueAt)
        return *m_dueAt - nowMs;
    save();
    return std::nullopt;
}

void ViewportKeeper::save()
{
    m_dueAt.reset();
    if (m_disposed || !m_owner)
        return;
    m_write(viewportKey(*m_owner), encodeViewport(m_viewport));
}

void ViewportKeeper::switched(
    const std::optional<QString> &previous, const std::optional<QString> &next)
{
    if (m_disposed || previous == next)
        return;
    // Must come before restore, which replaces both the owner and the viewport written here.
    save();
    if (next)
        restore(*next);
}

void ViewportKeeper::dispose()
{
    if (m_disposed)
        return;
    // The flag is set after this, because save writes nothing once it is set.
    save();
    m_disposed = true;
}

} // namespace tav::brainstorm
