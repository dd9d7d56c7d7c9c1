#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace tav::model {
class Stores;
}
namespace tav::store {
class Value;
}

class QWidget;

namespace tav::ui {

// The ten most recent picked colours (ARGB values, newest first), shared by every picker. Read
// from storage the first time they are needed, written through on every change. They belong to
// the storage they are kept in: when its generation changes (another profile opened), they are
// read again from there.
class RecentColors : public QObject
{
    Q_OBJECT
public:
    using Read = std::function<store::Value()>;
    using Write = std::function<void(const store::Value &)>;
    using Generation = std::function<int()>;

    RecentColors(Read read, Write write, QObject *parent = nullptr);
    RecentColors(Read read, Write write, Generation generation, QObject *parent = nullptr);
    // Kept under "recentColors" in the open profile's "ui_state" box, following the storage
    // revision.
    static RecentColors *forStores(model::Stores &stores, QObject *parent = nullptr);

    const QList<qint64> &colors() const;
    // Puts the colour first (moving it when present, dropping the eleventh) and stores the list.
    void remember(qint64 argb);

signals:
    void changed();

private:
    Read m_read;
    Write m_write;
    Generation m_generation;
    mutable bool m_loaded = false;
    mutable int m_loadedGeneration = 0;
    mutable QList<qint64> m_colors;
};

// Attaches the recent colours to a host (a window or the application) for the pickers in it,
// until they go.
void setRecentColorsContext(QObject *host, RecentColors *recent);
// The recent colours of the nearest host, or none.
RecentColors *recentColorsOf(const QWidget *view);

} // namespace tav::ui
