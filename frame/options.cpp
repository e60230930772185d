// (placeholder until the parser lands)
#include "frame/options.h"

int parse_common_options(int, const char* const*, const std::string&, const std::string&,
                         const std::string&, const std::vector<std::string>&,
                         const std::vector<std::string>&, CommonOptions&, std::FILE*, std::FILE*) {
  return parse_run;
}
