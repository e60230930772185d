// Parsing the pressure files: the full "some"/"full" record and the raw avg10 texts.
// Every buffer is local, so the main thread and the worker may read at the same time.
#include "pressure/psi_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pressure/psi_line_parse.h"
#include "pressure/resources.h"

namespace {

constexpr int line_buffer_size = 256;

std::string psi_path(const std::string& directory, const char* resource) {
  return directory + "/" + resource;
}

// An open pressure file read through a buffer on the caller's stack: no heap, no stat call.
struct PsiFile {
  int fd = -1;
  bool failed = false;
  bool ended = false;
  int length = 0;
  int position = 0;
  char buffer[4096];
};

// True when a byte is waiting; a read error ends the file like the end does, but is noted.
// A read that does not fill the buffer has reached the end of a regular or pressure file, so
// the read that would only return 0 is skipped.
bool has_byte(PsiFile& file) {
  if (file.position < file.length) return true;
  if (file.ended) return false;
  const ssize_t got = read(file.fd, file.buffer, sizeof file.buffer);
  if (got < 0) file.failed = true;
  if (got < static_cast<ssize_t>(sizeof file.buffer)) file.ended = true;
  if (got <= 0) return false;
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

std::string read_avg10_text(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return "";
  std::string text;
  char line[line_buffer_size];
  if (std::fgets(line, sizeof line, file)) {
    const char* found = std::strstr(line, "avg10=");
    char token[32];
    if (found && std::sscanf(found + 6, "%31s", token) == 1) text = token;
  }
  std::fclose(file);
  return text;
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

int read_psi(const char* resource, PsiReading& out, const std::string& directory) {
  PsiFile file;
  file.fd = open(psi_path(directory, resource).c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return -1;
  out = PsiReading{};
  int result = -1;
  char line[line_buffer_size];
  bool continuation = false;
  bool continues = false;
  while (read_piece(file, line, continues)) {
    if (!continuation) parse_line(line, out, result);
    continuation = continues;
  }
  close(file.fd);
  return result;
}

std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix) {
  std::vector<std::string> texts;
  for (const PsiResource& resource : psi_resources)
    texts.push_back(read_avg10_text(psi_path(directory, resource.file_name) + file_suffix));
  return texts;
}
