// SPDX-License-Identifier: MIT
// The HTTP transport over libcurl: http and https only, no redirects followed, the time limit
// over the whole request, at most max_reply_bytes read. libcurl is loaded on first use.
#pragma once

#include <string>

#include "pressure/sources/http_transport.h"

// Why libcurl cannot serve (it is not installed, or older than 7.85); "" when it can. The first
// call loads it.
std::string curl_transport_missing();

// False with the reason when libcurl cannot be set up.
bool open_curl_transport(HttpTransport& out, std::string& error);
