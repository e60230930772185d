// SPDX-License-Identifier: MIT
// Files written beside their path and renamed into place, so that a failed write leaves no
// partial file and a planted symlink cannot redirect the write.
#include "frame/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int name_attempts = 100;

// Non-blocking for the open alone: a FIFO without a reader then fails at once instead of
// blocking the worker, which holds the display lock and so freezes the window too.
std::FILE* open_in_place(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

// The replaced file keeps its permission bits (and its owner where we may set it), as an
// overwrite in place would.
void keep_attributes(int fd, const struct stat& replaced) {
  const int given = fchown(fd, replaced.st_uid, replaced.st_gid);  // only root may give it away
  (void)given;
  fchmod(fd, replaced.st_mode & 07777);
}

// A name nobody else uses in the path's folder, created exclusively (O_EXCL never follows a
// symlink planted under that name).
int create_temporary(const std::string& path, std::string& temporary) {
  const std::string stem = path + ".tmp" + std::to_string(getpid());
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temporary = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool begin_beside(const std::string& path, const struct stat* replaced,
                  FileReplacement& replacement) {
  int fd = create_temporary(path, replacement.temporary);
  if (fd < 0) return false;
  if (replaced) keep_attributes(fd, *replaced);
  replacement.stream = fdopen(fd, "wb");
  if (replacement.stream) return true;
  ::close(fd);
  unlink(replacement.temporary.c_str());
  return false;
}

}  // namespace

bool begin_replacement(const std::string& path, FileReplacement& replacement) {
  replacement = FileReplacement{};
  replacement.path = path;
  struct stat existing;
  if (lstat(path.c_str(), &existing) != 0) return begin_beside(path, nullptr, replacement);
  if (S_ISREG(existing.st_mode)) return begin_beside(path, &existing, replacement);
  if (S_ISLNK(existing.st_mode)) return begin_beside(path, nullptr, replacement);
  replacement.stream = open_in_place(path);
  return replacement.stream != nullptr;
}

bool finish_replacement(FileReplacement& replacement, int write_error, std::string& reason) {
  int error_number = write_error;
  if (std::fclose(replacement.stream) != 0 && error_number == 0) error_number = errno;
  replacement.stream = nullptr;
  const bool beside = !replacement.temporary.empty();
  if (error_number == 0 && beside &&
      rename(replacement.temporary.c_str(), replacement.path.c_str()) != 0)
    error_number = errno;
  if (error_number == 0) return true;
  if (beside) unlink(replacement.temporary.c_str());
  reason = std::strerror(error_number);
  return false;
}
