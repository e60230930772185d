// SPDX-License-Identifier: MIT
// Writing a file that appears whole or not at all: the bytes go to a new file beside it, which
// is renamed over the path once every write and the close have succeeded. A symlink at the
// path is replaced, never followed; a FIFO or a device there is written as it is.
#pragma once

#include <cstdio>
#include <string>

struct FileReplacement {
  std::string path;
  std::string temporary;  // empty when the path itself is written
  std::FILE* stream = nullptr;
};

// False, with nothing created, when no file can be opened for writing.
bool begin_replacement(const std::string& path, FileReplacement& replacement);

// Closes the stream and renames the new file into place. `write_error` is 0 when every write
// succeeded, else its errno; when a write, the close or the rename failed, the new file is
// removed and `reason` holds the system's text for the error.
bool finish_replacement(FileReplacement& replacement, int write_error, std::string& reason);
