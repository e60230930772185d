// SPDX-License-Identifier: MIT
// Parsing the pressure files: the full "some"/"full" record and the raw avg10 texts, read
// through a fresh descriptor or one kept open between reads.
// Every buffer is local, so the main thread and the worker may read at the same time.
#include "pressure/psi_reader.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pressure/pressure_source.h"
#include "pressure/psi_line_parse.h"
#include "pressure/resources.h"

namespace {

constexpr int line_buffer_size = 256;
// A pressure file is under 200 bytes; a longer one is read this far and no further, so a file
// that never ends cannot hold the reader.
constexpr off_t file_read_limit = 65536;

std::string psi_path(const std::string& directory, const char* resource) {
  return directory + "/" + resource;
}

// Opened without waiting (a FIFO would wait for a writer) and kept only when it is a regular
// file, as the kernel's pressure files are: a FIFO, a device or a directory is -1, like a
// missing file, with errno saying why (EISDIR, or EINVAL for the others).
int open_pressure_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool is_shortage_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// The kernel's own pressure files, in /proc or in a cgroup, fail their reads once they are
// gone, so an open one needs no other check.
bool is_kernel_file(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  return info.f_type == PROC_SUPER_MAGIC || info.f_type == CGROUP2_SUPER_MAGIC;
}

// A file of some other file system whose last name was removed: what is read from it now is
// no longer what its path shows.
bool lost_its_name(int fd) {
  struct stat info;
  return fstat(fd, &info) != 0 || info.st_nlink == 0;
}

// An open pressure file read from its start through a buffer on the caller's stack: no heap.
// Reading by position gives a kept descriptor the file's contents as they are now.
struct PsiFile {
  int fd = -1;
  bool failed = false;
  int error = 0;  // errno of the read that failed
  bool ended = false;
  off_t offset = 0;
  int length = 0;
  int position = 0;
  char buffer[4096];
};

// True when a byte is waiting; a read error ends the file like the end does, but is noted.
// A read that does not fill its request has reached the end of a regular or pressure file, so
// the read that would only return 0 is skipped.
bool has_byte(PsiFile& file) {
  if (file.position < file.length) return true;
  if (file.ended) return false;
  const off_t wanted = std::min<off_t>(sizeof file.buffer, file_read_limit - file.offset);
  const ssize_t got = pread(file.fd, file.buffer, static_cast<std::size_t>(wanted), file.offset);
  if (got < 0) {
    file.failed = true;
    file.error = errno;
  }
  if (got < wanted) file.ended = true;
  if (got <= 0) return false;
  file.offset += got;
  if (file.offset == file_read_limit) file.ended = true;
  file.length = static_cast<int>(got);
  file.position = 0;
  return true;
}

// Read one piece of at most 255 bytes, up to and with its newline. `continues` tells whether
// the piece filled the buffer without ending its line; the next piece is then a continuation,
// not a line of its own. NUL bytes are copied as they come. A read error drops the piece.
bool read_piece(PsiFile& file, char (&line)[line_buffer_size], bool& continues) {
  int count = 0;
  while (count < line_buffer_size - 1 && has_byte(file)) {
    const char c = file.buffer[file.position++];
    line[count++] = c;
    if (c == '\n') break;
  }
  if (file.failed || count == 0) return false;
  line[count] = '\0';
  continues = count == line_buffer_size - 1 && line[count - 1] != '\n';
  return true;
}

// Scans one line into the values of its kind; true when all four conversions succeeded.
bool scan_line(const char* line, PsiLineKind kind, double& avg10, double& avg60, double& avg300,
               std::uint64_t& total) {
  PsiLineValues values{avg10, avg60, avg300, total};
  const bool complete = parse_psi_line(line, kind, values) == 4;
  avg10 = values.avg10;
  avg60 = values.avg60;
  avg300 = values.avg300;
  total = values.total;
  return complete;
}

void parse_some_line(const char* line, PsiReading& out, int& result) {
  if (scan_line(line, PsiLineKind::some, out.some_avg10, out.some_avg60, out.some_avg300,
                out.some_total))
    result = 0;
}

void parse_full_line(const char* line, PsiReading& out) {
  if (scan_line(line, PsiLineKind::full, out.full_avg10, out.full_avg60, out.full_avg300,
                out.full_total))
    out.has_full = 1;
}

// isspace in the C locale, the only one the program runs in, without the locale table.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The keyword and exactly one blank: the scan formats would skip any further white space.
bool starts_with_keyword(const char* line, const char keyword_and_blank[6]) {
  return std::strncmp(line, keyword_and_blank, 5) == 0 &&
         !is_c_space(line[5]);
}

void parse_line(const char* line, PsiReading& out, int& result) {
  if (starts_with_keyword(line, "some ")) {
    parse_some_line(line, out, result);
  } else if (starts_with_keyword(line, "full ")) {
    parse_full_line(line, out);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the digits at `text`; `text` itself when there are none.
const char* skip_digits(const char* text) {
  while (is_digit(*text)) ++text;
  return text;
}

bool equals_ignoring_case(const char* text, const char* lower) {
  for (; *lower; ++text, ++lower)
    if (*text != *lower && *text != *lower - 'a' + 'A') return false;
  return *text == '\0';
}

// A CSV cell takes only what reads as a plain number: an optional sign, then digits with at
// most one point between digits, or nan or inf as the parser accepts them. A comma or a
// leading '=' could otherwise add a column or a spreadsheet formula.
bool is_plain_number(const char* token) {
  if (*token == '+' || *token == '-') ++token;
  if (equals_ignoring_case(token, "nan") || equals_ignoring_case(token, "inf")) return true;
  const char* end = skip_digits(token);
  if (end == token) return false;
  if (*end == '.') {
    const char* fraction = end + 1;
    end = skip_digits(fraction);
    if (end == fraction) return false;
  }
  return *end == '\0';
}

// The first line as fgets would give it: at most line_buffer_size - 1 bytes, up to and with
// its newline, read from the file's first bytes alone.
bool read_first_line(int fd, char (&line)[line_buffer_size]) {
  const ssize_t got = pread(fd, line, line_buffer_size - 1, 0);
  if (got <= 0) return false;
  line[got] = '\0';
  if (char* newline = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(got))))
    newline[1] = '\0';
  return true;
}

const char* average_key(PsiAverage average) {
  switch (average) {
    case PsiAverage::avg60: return "avg60=";
    case PsiAverage::avg300: return "avg300=";
    case PsiAverage::avg10: break;
  }
  return "avg10=";
}

// The token after the first "<average>=" of the line, when it is a plain number; else "".
std::string average_token(const char* line, PsiAverage average) {
  const char* key = average_key(average);
  const char* found = std::strstr(line, key);
  char token[32];
  if (found && std::sscanf(found + std::strlen(key), "%31s", token) == 1 && is_plain_number(token))
    return token;
  return "";
}

// "" with `shortage` set to the errno when the file could not be opened for want of descriptors.
std::string read_avg10_text(const std::string& path, int& shortage) {
  errno = 0;
  const int fd = open_pressure_file(path);
  if (fd < 0 && is_shortage_of_descriptors(errno)) shortage = errno;
  if (fd < 0) return "";
  std::string text;
  char line[line_buffer_size];
  if (read_first_line(fd, line)) text = average_token(line, PsiAverage::avg10);
  close(fd);
  return text;
}

// Parses what is left to read of `file` into a cleared `out`: 0 when a complete line of the
// `required` kind was found.
int parse_psi_file(PsiFile& file, PsiReading& out, PsiLineKind required) {
  out = PsiReading{};
  int result = -1;
  char line[line_buffer_size];
  bool continuation = false;
  bool continues = false;
  while (read_piece(file, line, continues)) {
    if (!continuation) parse_line(line, out, result);
    continuation = continues;
  }
  if (required == PsiLineKind::full) return out.has_full ? 0 : -1;
  return result;
}

void close_kept(KeptPsiFile& kept) {
  if (kept.fd >= 0) close(kept.fd);
  kept = KeptPsiFile{};
}

void open_kept(KeptPsiFile& kept, const std::string& path) {
  errno = 0;
  kept.fd = open_pressure_file(path);
  kept.open_error = kept.fd < 0 ? errno : 0;
  kept.kernel_file = kept.fd >= 0 && is_kernel_file(kept.fd);
}

// The kept descriptor, re-read from its start; false, with `out` untouched, when it is closed,
// has lost its name or its first read fails (`read_error` then holds why).
bool read_kept(KeptPsiFile& kept, PsiReading& out, PsiLineKind required, int& result,
               int& read_error) {
  if (kept.fd < 0 || (!kept.kernel_file && lost_its_name(kept.fd))) return false;
  PsiFile file;
  file.fd = kept.fd;
  has_byte(file);
  if (file.failed) {
    read_error = file.error;
    return false;
  }
  result = parse_psi_file(file, out, required);
  return true;
}

}  // namespace

double psi_average(const PsiReading& reading, PsiLineKind line, PsiAverage average) {
  const bool some = line == PsiLineKind::some;
  switch (average) {
    case PsiAverage::avg10: return some ? reading.some_avg10 : reading.full_avg10;
    case PsiAverage::avg60: return some ? reading.some_avg60 : reading.full_avg60;
    case PsiAverage::avg300: return some ? reading.some_avg300 : reading.full_avg300;
  }
  return 0;
}

int read_psi(const char* resource, PsiReading& out, const std::string& directory,
             PsiLineKind required) {
  PsiFile file;
  file.fd = open_pressure_file(psi_path(directory, resource));
  if (file.fd < 0) return -1;
  const int result = parse_psi_file(file, out, required);
  close(file.fd);
  return result;
}

PsiFileRead read_psi_file(const std::string& path, PsiReading& out) {
  PsiFile file;
  file.fd = open_pressure_file(path);
  if (file.fd < 0)
    return errno == EACCES || errno == EPERM ? PsiFileRead::denied : PsiFileRead::missing;
  const int result = parse_psi_file(file, out, PsiLineKind::some);
  close(file.fd);
  return result == 0 ? PsiFileRead::parsed : PsiFileRead::incomplete;
}

bool holds_pressure_lines(int fd) {
  PsiFile file;
  file.fd = fd;
  PsiReading reading;
  return parse_psi_file(file, reading, PsiLineKind::some) == 0 && !file.failed;
}

int read_psi_kept(PressureFiles& files, int resource, PsiReading& out,
                  const PressureSource& source) {
  if (files.directory != source.directory || files.file_suffix != source.file_suffix) {
    close_pressure_files(files);
    files.directory = source.directory;
    files.file_suffix = source.file_suffix;
  }
  KeptPsiFile& kept = files.kept[resource];
  const PsiLineKind required = psi_resources[resource].line;
  int result = -1;
  int read_error = 0;
  if (read_kept(kept, out, required, result, read_error)) return result;
  // What a fresh open finds, as a read through a new descriptor would; but a removed cgroup
  // made again under its name is another cgroup, which only a new watch may take up.
  const bool gone = kept.kernel_file && read_error == ENODEV;
  close_kept(kept);
  if (gone) return psi_file_gone;
  open_kept(kept, pressure_file_path(source, psi_resources[resource]));
  if (kept.fd < 0) return -1;
  PsiFile file;
  file.fd = kept.fd;
  result = parse_psi_file(file, out, required);
  if (file.failed) {
    const int error = errno;
    close_kept(kept);
    errno = error;
  }
  return result;
}

void close_pressure_files(PressureFiles& files) {
  for (KeptPsiFile& kept : files.kept) close_kept(kept);
}

int descriptor_shortage(const PressureFiles& files) {
  for (const KeptPsiFile& kept : files.kept)
    if (is_shortage_of_descriptors(kept.open_error)) return kept.open_error;
  return 0;
}

std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix) {
  int shortage = 0;
  return read_avg10_texts(directory, file_suffix, shortage);
}

std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix, int& shortage) {
  std::vector<std::string> texts;
  for (const PsiResource& resource : psi_resources)
    if (resource.core)
      texts.push_back(
          read_avg10_text(psi_path(directory, resource.file_name) + file_suffix, shortage));
  return texts;
}

std::string read_average_text(const std::string& path, PsiLineKind line, PsiAverage average) {
  PsiFile file;
  file.fd = open_pressure_file(path);
  if (file.fd < 0) return "";
  char text[line_buffer_size];
  bool continues = false;
  bool continuation = false;
  std::string token;
  // "some" is the first line, where the kernel writes it, as read_avg10_texts takes it.
  while (read_piece(file, text, continues)) {
    const bool wanted =
        line == PsiLineKind::some || (!continuation && starts_with_keyword(text, "full "));
    continuation = continues;
    if (!wanted) continue;
    token = average_token(text, average);
    break;
  }
  close(file.fd);
  return token;
}
