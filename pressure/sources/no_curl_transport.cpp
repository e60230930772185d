// SPDX-License-Identifier: MIT
// The HTTP transport of a build without libcurl's headers: it refuses, as the check of the
// settings has done before anything could ask it.
#include "pressure/sources/curl_transport.h"

std::string curl_transport_missing() { return "this stallviz was built without libcurl"; }

bool open_curl_transport(HttpTransport&, std::string& error) {
  error = curl_transport_missing();
  return false;
}
