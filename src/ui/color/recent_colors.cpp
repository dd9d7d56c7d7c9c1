/*
 * Keeps a cached colour list in front of two storage callbacks and lets widgets find it through a
 * dynamic property. colors() fills the cache and refills it when the generation number moves;
 * remember() builds on colors(), so it extends the list of the current storage.
 * setRecentColorsContext() hangs the object on a host, and recentColorsOf() climbs from a widget
 * through its parents and then asks the application.
 */
#include "ui/color/recent_colors.h"

#include "model/repositories/stores.h"
#include "store/value.h"
#include "ui/color/color_picker_rules.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace tav::ui {
namespace {

constexpr char kKey[] = "recentColors";
constexpr char kProperty[] = "tavRecentColors";

} // namespace

RecentColors::RecentColors(Read read, Write write, QObject *parent)
    : RecentColors(std::move(read), std::move(write), {}, parent)
{ }

RecentColors::RecentColors(Read read, Write write, Generation generation, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_generation(std::move(generation))
{ }

RecentColors *RecentColors::forStores(model::Stores &stores, QObject *parent)
{
    // The callbacks hold the stores by reference, so the stores must outlive the returned object.
    // While the UI state is closed, a read gives a default value and a write is dropped.
    return new RecentColors(
        [&stores] {
            return stores.isUiStateOpen() ? stores.uiStateGet(QString::fromLatin1(kKey))
                                          : store::Value();
        },
        [&stores](const store::Value &value) {
            if (stores.isUiStateOpen())
                stores.uiStatePut(QString::fromLatin1(kKey), value);
        },
        [&stores] { return stores.storageRevision(); }, parent);
}

const QList<qint64> &RecentColors::colors() const
{
    const int generation = m_generation ? m_generation() : 0;
    // Without a generation callback the number stays 0, so m_loaded alone triggers the single
    // read.
    if (!m_loaded || generation != m_loadedGeneration) {
        m_loaded = true;
        m_loadedGeneration = generation;
        m_colors = m_read ? recentColorsFromValue(m_read()) : QList<qint64> {};
    }
    return m_colors;
}

void RecentColors::remember(qint64 argb)
{
    m_colors = withRecentColor(colors(), argb);
    if (m_write)
        m_write(recentColorsValue(m_colors));
    emit changed();
}

void setRecentColorsContext(QObject *host, RecentColors *recent)
{
    host->setProperty(kProperty, QVariant::fromValue(static_cast<QObject *>(recent)));
    if (!recent)
        return;
    // The property is cleared only if it still holds this object; a later call may have put
    // another one there.
    QObject::connect(recent, &QObject::destroyed, host, [host, recent] {
        if (host->property(kProperty).value<QObject *>() == recent)
            host->setProperty(kProperty, QVariant());
    });
}

RecentColors *recentColorsOf(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        // A host given a null object still has a valid property, so the search ends there with
        // none instead of reaching an outer host.
        if (value.isValid())
            return qobject_cast<RecentColors *>(value.value<QObject *>());
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        return qobject_cast<RecentColors *>(app->property(kProperty).value<QObject *>());
    return nullptr;
}

} // namespace tav::ui
