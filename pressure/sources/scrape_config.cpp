// SPDX-License-Identifier: MIT
// A line scan of the YAML that Prometheus writes back for its loaded configuration: block
// mappings and sequences with two-space steps, one key or item per line. Anything it does not
// recognise is passed over, so an odd configuration leaves the global interval or the default.
#include "pressure/sources/scrape_config.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

struct DurationUnit {
  const char* name;
  double seconds;
};

// In falling order, which a duration's units must follow.
constexpr DurationUnit duration_units[] = {
    {"y", 365 * 86400.0}, {"w", 7 * 86400.0}, {"d", 86400.0}, {"h", 3600.0},
    {"m", 60.0},          {"s", 1.0},         {"ms", 0.001},
};
constexpr int unit_count = static_cast<int>(sizeof duration_units / sizeof duration_units[0]);

// The row of the longest unit name at the start of `text` ("ms" rather than "m"); -1 for none.
int unit_at(std::string_view text) {
  int found = -1;
  std::size_t found_length = 0;
  for (int u = 0; u < unit_count; ++u) {
    const std::string_view name = duration_units[u].name;
    if (text.substr(0, name.size()) == name && name.size() > found_length) {
      found = u;
      found_length = name.size();
    }
  }
  return found;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string_view unquoted(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// One line of the YAML: its indent, whether it is a sequence item ("- "), and its key and
// value; a plain item ("- 10.0.0.7:9100") has no key.
struct YamlLine {
  int indent = 0;
  int key_indent = 0;  // where the key stands: after "- " for an item
  bool item = false;
  bool has_key = false;
  std::string_view key;
  std::string_view value;
};

bool scan_line(std::string_view text, YamlLine& line) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::string_view content = trimmed(text.substr(at));
  if (content.empty() || content.front() == '#') return false;
  line = YamlLine{};
  line.indent = line.key_indent = static_cast<int>(at);
  if (content == "-" || content.substr(0, 2) == "- ") {
    line.item = true;
    line.key_indent += 2;
    content = trimmed(content.substr(1));
  }
  const std::size_t colon = content.find(": ");
  if (colon != std::string_view::npos || (!content.empty() && content.back() == ':')) {
    const std::size_t end = colon == std::string_view::npos ? content.size() - 1 : colon;
    line.has_key = true;
    line.key = unquoted(content.substr(0, end));
    line.value = colon == std::string_view::npos ? std::string_view() : content.substr(colon + 2);
  } else {
    line.value = content;
  }
  line.value = unquoted(line.value);
  return true;
}

// What the scan has found so far.
struct ConfigScan {
  std::string_view instance;
  std::string_view section;  // the top-level key the scan is under
  std::string_view global_interval;
  int job_indent = -1;  // where the jobs' "- " stand; -1 until the first
  bool in_job = false;
  std::string_view job_name;
  std::string_view job_interval;
  bool job_lists_instance = false;
  int targets_indent = -1;  // of the "targets:" key whose items follow; -1 outside one
  bool found_job = false;
  std::string_view found_name;
  std::string_view found_interval;
};

void finish_job(ConfigScan& scan) {
  if (scan.in_job && scan.job_lists_instance && !scan.found_job) {
    scan.found_job = true;
    scan.found_name = scan.job_name;
    scan.found_interval = scan.job_interval;
  }
  scan.in_job = false;
  scan.job_lists_instance = false;
  scan.job_name = scan.job_interval = std::string_view();
  scan.targets_indent = -1;
}

// targets: ['a:1', "b:2"]
void scan_flow_targets(ConfigScan& scan, std::string_view list) {
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return;
  list = list.substr(1, list.size() - 2);
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    if (unquoted(list.substr(start, end - start)) == scan.instance) scan.job_lists_instance = true;
    start = end + 1;
  }
}

void scan_job_line(ConfigScan& scan, const YamlLine& line) {
  if (scan.targets_indent >= 0) {
    if (line.item && !line.has_key && line.indent >= scan.targets_indent) {
      if (line.value == scan.instance) scan.job_lists_instance = true;
      return;
    }
    scan.targets_indent = -1;
  }
  if (!line.has_key) return;
  const bool job_key = line.key_indent == scan.job_indent + 2;
  if (job_key && line.key == "job_name") scan.job_name = line.value;
  if (job_key && line.key == "scrape_interval") scan.job_interval = line.value;
  if (line.key == "targets") {
    if (line.value.empty())
      scan.targets_indent = line.key_indent;
    else
      scan_flow_targets(scan, line.value);
  }
}

void scan_config_line(ConfigScan& scan, const YamlLine& line) {
  if (line.indent == 0 && !line.item) {
    finish_job(scan);
    scan.section = line.key;
    scan.job_indent = -1;
    return;
  }
  if (scan.section == "global") {
    if (line.has_key && line.indent == 2 && line.key == "scrape_interval")
      scan.global_interval = line.value;
  } else if (scan.section == "scrape_configs") {
    if (line.item && (scan.job_indent < 0 || line.indent == scan.job_indent)) {
      finish_job(scan);
      scan.job_indent = line.indent;
      scan.in_job = true;
    }
    if (scan.in_job) scan_job_line(scan, line);
  }
}

ConfigScan scan_config(std::string_view yaml, std::string_view instance) {
  ConfigScan scan;
  scan.instance = instance;
  for (std::size_t start = 0; start < yaml.size();) {
    const std::size_t end = std::min(yaml.find('\n', start), yaml.size());
    YamlLine line;
    if (scan_line(yaml.substr(start, end - start), line)) scan_config_line(scan, line);
    start = end + 1;
  }
  finish_job(scan);
  return scan;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%gs", seconds);
  return text;
}

}  // namespace

bool parse_prometheus_duration(std::string_view text, double& seconds) {
  double total = 0;
  int last_unit = -1;
  if (text.empty()) return false;
  while (!text.empty()) {
    std::size_t digits = 0;
    double number = 0;
    // At most 12 digits: a longer number is no interval, and the sum stays exact.
    while (digits < text.size() && digits < 12 &&
           std::isdigit(static_cast<unsigned char>(text[digits]))) {
      number = number * 10 + (text[digits] - '0');
      ++digits;
    }
    const int unit = digits == 0 ? -1 : unit_at(text.substr(digits));
    if (unit <= last_unit) return false;
    last_unit = unit;
    total += number * duration_units[unit].seconds;
    text.remove_prefix(digits + std::string_view(duration_units[unit].name).size());
  }
  if (total <= 0) return false;
  seconds = total;
  return true;
}

ScrapeInterval scrape_interval_for(std::string_view yaml, std::string_view instance) {
  const ConfigScan scan = scan_config(yaml, instance);
  ScrapeInterval interval;
  if (scan.found_job && parse_prometheus_duration(scan.found_interval, interval.seconds)) {
    interval.origin = IntervalOrigin::job;
    interval.job = std::string(scan.found_name);
  } else if (parse_prometheus_duration(scan.global_interval, interval.seconds)) {
    interval.origin = IntervalOrigin::global;
  } else {
    interval.seconds = fallback_scrape_seconds;
    interval.why = "no scrape_interval in the configuration";
  }
  return interval;
}

std::string describe_interval(const ScrapeInterval& interval) {
  const std::string seconds = seconds_text(interval.seconds);
  switch (interval.origin) {
    case IntervalOrigin::job: return seconds + " (job " + interval.job + ")";
    case IntervalOrigin::global: return seconds + " (global)";
    case IntervalOrigin::fallback: return seconds + " (the default: " + interval.why + ")";
  }
  return seconds;
}
