#pragma once

#include <QObject>

#include <utility>

namespace tav {

// The signal half of a notifier; templates cannot declare signals themselves.
class NotifierBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Emitted once for every new value.
    void changed();
};

// Holds an immutable value and publishes every new one with one changed() signal. Screens
// connect to changed() and read value(); they never change the value themselves.
template <typename T> class Notifier : public NotifierBase
{
public:
    explicit Notifier(T initial = T {}, QObject *parent = nullptr)
        : NotifierBase(parent)
        , m_value(std::move(initial))
    { }

    const T &value() const { return m_value; }

    // Publishes a new value: one changed() per call.
    void set(T value)
    {
        m_value = std::move(value);
        emit changed();
    }

protected:
    // Changes the value where it lies (one part of a large list, say) and publishes it with one
    // changed(), for the owner that knows the change; readers holding a copy keep theirs.
    template <typename Change> void edit(Change &&change)
    {
        change(m_value);
        emit changed();
    }

private:
    T m_value;
};

} // namespace tav
