#pragma once

#include <optional>
#include <utility>

namespace tav::model {

// The argument of a copy operation for a field that may be absent and that the copy is allowed
// to clear. Left out (default-constructed) keeps the field; a value replaces it; an explicit
// std::nullopt clears it. A plain std::optional cannot tell "left out" from "none given".
template <typename T> class Settable
{
public:
    Settable() = default;
    Settable(std::nullopt_t)
        : m_set(true)
    { }
    Settable(T value)
        : m_set(true)
        , m_value(std::move(value))
    { }
    Settable(std::optional<T> value)
        : m_set(true)
        , m_value(std::move(value))
    { }

    bool isSet() const { return m_set; }
    const std::optional<T> &value() const { return m_value; }

    // The field's new value: the given one when set, else the current one.
    std::optional<T> applyTo(const std::optional<T> &current) const
    {
        return m_set ? m_value : current;
    }

private:
    bool m_set = false;
    std::optional<T> m_value;
};

} // namespace tav::model
