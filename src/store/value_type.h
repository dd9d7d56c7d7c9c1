#pragma once

#include "store/value.h"

#include <optional>
#include <string>
#include <typeindex>

namespace tav::store {

// The type a box is opened for: one record type, or any value. Two openings of a box must ask
// for the same type. name() is used in the type-mismatch message ("Box<name>").
class ValueType
{
public:
    static ValueType any() { return ValueType(std::nullopt, "any"); }
    template <class T> static ValueType of()
    {
        return ValueType(std::type_index(typeid(T)), shortName(typeid(T)));
    }
    static ValueType named(std::type_index type, std::string name)
    {
        return ValueType(type, std::move(name));
    }

    bool isAny() const { return !type_; }
    const std::optional<std::type_index> &type() const { return type_; }
    const std::string &name() const { return name_; }

    friend bool operator==(const ValueType &a, const ValueType &b) { return a.type_ == b.type_; }

private:
    ValueType(std::optional<std::type_index> type, std::string name)
        : type_(type)
        , name_(std::move(name))
    { }
    // "tav::model::Task" -> "Task"
    static std::string shortName(const std::type_info &type)
    {
        std::string name = detail::demangledTypeName(type);
        if (name.find('<') == std::string::npos) {
            const size_t colons = name.rfind("::");
            if (colons != std::string::npos)
                name.erase(0, colons + 2);
        }
        return name;
    }

    std::optional<std::type_index> type_;
    std::string name_;
};

} // namespace tav::store
