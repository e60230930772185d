// SPDX-License-Identifier: MIT
// The HTTP transport over libcurl: http and https only, no redirects followed, the time limit
// over the whole request, at most max_reply_bytes read.
#pragma once

#include <string>

#include "pressure/sources/http_transport.h"

// False with the reason when libcurl cannot be set up.
bool open_curl_transport(HttpTransport& out, std::string& error);
