#pragma once

#include <stdexcept>
#include <string>

namespace tav::store {

// The engine's own error. what() is the bare message; toString() is the form shown in logs.
class ZellError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;

    std::string toString() const { return "ZellError: " + std::string(what()); }
};

// The error for a box file found changed or cut short behind the engine's back while the box is
// open: "Box \"<name>\" is damaged: <what>". The box stays open for reading its other keys but
// takes no more writes; the next open keeps the frames before the first damaged one.
class DamagedBoxError : public ZellError
{
public:
    using ZellError::ZellError;
};

inline DamagedBoxError damagedBox(const std::string &boxName, const std::string &what)
{
    return DamagedBoxError("Box \"" + boxName + "\" is damaged: " + what);
}

// A read that needs more bytes than are left ("Not enough bytes available."), or a decoded
// number outside the range its field allows.
class RangeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bytes that do not have the expected form: malformed UTF-8, a big integer that does not parse.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tav::store
