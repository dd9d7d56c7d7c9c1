#pragma once

#include <stdexcept>
#include <string>

namespace tav {

// Text that does not have the expected form (a date, a number, an id).
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value of the wrong kind, or a number outside the range of the wanted type.
class TypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tav
