#pragma once

namespace tav::server {

struct HttpRequest;
class HttpResponder;

// One group of routes. handle() answers a request of its routes (now, or later by moving the
// responder away) and returns true, or returns false for a path that is not its own. It may
// throw RequestError for a refused request.
class RouteHandler
{
public:
    virtual ~RouteHandler() = default;
    virtual bool handle(const HttpRequest &request, HttpResponder &responder) = 0;
};

} // namespace tav::server
