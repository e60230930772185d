// SPDX-License-Identifier: MIT
// The reply parser of a build without nlohmann-json: no reply is read, as the check of the
// settings has refused the server before anything could be asked.
#include "pressure/sources/prometheus_reply.h"

bool parse_prometheus_reply(std::string_view, PromReply&, std::string& error) {
  error = "this stallviz was built without nlohmann-json";
  return false;
}
