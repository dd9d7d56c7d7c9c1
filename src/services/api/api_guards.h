#pragma once

#include "services/api/api_reply.h"
#include "services/api/api_request.h"

#include <optional>

namespace tav::api {

// Keeps out web pages (an Origin or fetch-metadata header) and requests for another host name
// (DNS rebinding); none lets the request pass.
std::optional<ApiReply> guardApiCaller(const ApiRequest &request);
// Without an open profile only /health is answered.
std::optional<ApiReply> guardSignedIn(const ApiRequest &request, bool profileOpen);

} // namespace tav::api
