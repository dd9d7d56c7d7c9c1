#pragma once

#include "base/json.h"

#include <exception>
#include <utility>

namespace tav::sync {

// The outcome of a request that answers a JSON object: the object, or the failure (a SyncError,
// or the parse or type error of a body that is not a JSON object).
class JsonResult
{
public:
    static JsonResult success(Json value) { return JsonResult(std::move(value), nullptr); }
    static JsonResult failure(std::exception_ptr error) { return JsonResult({}, error); }

    bool ok() const { return !m_error; }
    // The object; throws the failure.
    const Json &get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return m_value;
    }
    // The object, moved out of the result (a large reply is not copied); throws the failure.
    Json take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(m_value);
    }
    std::exception_ptr error() const { return m_error; }

private:
    JsonResult(Json value, std::exception_ptr error)
        : m_value(std::move(value))
        , m_error(error)
    { }

    Json m_value;
    std::exception_ptr m_error;
};

} // namespace tav::sync
