// SPDX-License-Identifier: MIT
// Fuzzing the command-line parser: the input split on NUL bytes is the argument vector. The
// parser must always return one of its three answers and leave only valid settings behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/version.h"
#include "frame/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // The program name takes slot 0, so the input's first piece becomes argv[1].
  std::vector<std::string> args = {"stallviz"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // The last piece has no NUL after it and is added even when empty: an empty input still passes
  // one empty argument.
  args.push_back(current);
  std::vector<const char*> argv;
  // These pointers refer into the strings of args, so args must not change from here until the
  // parser returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The closing null mirrors main's argv and is not part of the count passed on.
  argv.push_back(nullptr);

  // Opened once per process and shared by later inputs, so whatever the parser prints is discarded
  // without a new open each time.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  CommonOptions options;
  int result = parse_common_options(static_cast<int>(args.size()), argv.data(), "stallviz",
                                    stallviz_version, "app options: none (GUI app; common options above)",
                                    {}, {"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                         "psi_io_some_avg10"},
                                    options, sink, sink);
  if (result < 0 || result > 2) std::abort();
  if (result == 0) {
    // Both sizes zero passes as unset; a single zero fails, since each must then lie in its range.
    bool geometry_ok = (options.width == 0 && options.height == 0) ||
                       (options.width >= 200 && options.width <= 7680 &&
                        options.height >= 150 && options.height <= 4320);
    // Written as a negation so that a NaN interval aborts too.
    if (!geometry_ok || !(options.interval_seconds > 0)) std::abort();
    const std::string& mode = options.render_mode;
    if (!mode.empty() && mode != "immediate" && mode != "dirty" && mode != "retained" &&
        mode != "prerender")
      std::abort();
  }
  return 0;
}
