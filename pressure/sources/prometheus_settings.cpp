// SPDX-License-Identifier: MIT
// Checking a Prometheus server's settings: the URL, the instance list, the series it can serve
// and the number of lines they make.
#include "pressure/sources/prometheus_settings.h"

#include <cctype>

#include "pressure/sources/prometheus_query.h"
#if defined(STALLVIZ_WITH_CURL) && defined(STALLVIZ_WITH_JSON)
#include "pressure/sources/curl_transport.h"
#endif

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's text, which must outlive it; a text of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Only `text` is lowered before comparing, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool is_port(std::string_view text) {
  // The limit of five characters keeps the number at 99999 or less, so the sum below cannot
  // overflow. Leading zeros pass: "00080" is port 80.
  if (text.empty() || text.size() > 5) return false;
  int port = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// A host name, an IPv4 address, or an IPv6 address in brackets.
bool is_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.find(':') == std::string_view::npos) return false;
    for (char c : inside)
      if (!is_ipv6_char(c)) return false;
    return true;
  }
  if (host.empty()) return false;
  // A colon is not a name character, so an IPv6 address without brackets fails here.
  for (char c : host)
    if (!is_name_char(c)) return false;
  return true;
}

// HOST[:PORT], the authority of a URL less its user:password@.
bool is_host_and_port(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  // The last colon separates a port only if no bracket closes after it. In "[::1]:9090" it does,
  // giving "[::1]" and "9090"; in "[::1]" it lies inside the address, and the whole text is
  // checked as a host. A colon with nothing after it is refused, as an empty port is not valid.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
    return is_host(authority.substr(0, colon)) && is_port(authority.substr(colon + 1));
  return is_host(authority);
}

// The reason the URL cannot be used; "" when it can. `scheme_end` is where "//" ends.
std::string url_problem(std::string_view value, std::size_t& scheme_end) {
  // Runs before the scheme is looked at, so a failure here leaves `scheme_end` as the caller set
  // it. Bytes from 0x7f up are refused too, which leaves printable ASCII.
  for (char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
      return "a blank or control character in it";
  if (starts_with_nocase(value, "http://"))
    scheme_end = 7;
  else if (starts_with_nocase(value, "https://"))
    scheme_end = 8;
  else
    return "not an http or https URL";
  // The API paths are appended to this URL, so after a "?" or "#" they would no longer be part of
  // the path.
  if (value.find_first_of("?#") != std::string_view::npos)
    return "a query or fragment in it; give the server's address only";
  return "";
}

// Unlike in the server's URL, the port is required. The last colon is taken as its start, so
// "[::1]" alone fails with the port message: what follows that colon is "1]".
std::string instance_problem(std::string_view piece) {
  const std::size_t colon = piece.rfind(':');
  if (colon == std::string_view::npos) return "expected HOST:PORT";
  if (!is_port(piece.substr(colon + 1))) return "the port is not a number from 1 to 65535";
  if (!is_host(piece.substr(0, colon)))
    return "the host is not a name, an IPv4 address or a bracketed IPv6 one";
  return "";
}

// Compares exactly, so two spellings that differ only in case count as different instances.
bool holds(const std::vector<std::string>& list, std::string_view item) {
  for (const std::string& each : list)
    if (each == item) return true;
  return false;
}

// The default series, each in its exact form: the server's counters give nothing else.
SeriesChoice default_exact_choice() {
  SeriesChoice choice = default_series_choice();
  for (int k = 0; k < choice.count; ++k) choice.series[k].measure = SeriesMeasure::exact;
  return choice;
}

bool parse_served_series(std::string_view text, SeriesChoice& out, std::string& error) {
  // A blank setting means the default choice. It returns before the checks below, so the default
  // series themselves have to be ones the exporter has counters for.
  if (trimmed(text).empty()) {
    out = default_exact_choice();
    return true;
  }
  // `out` is filled before the checks below and may hold a refused choice when this returns false;
  // the caller passes settings it then throws away.
  if (!parse_series_choice(text, out, error)) return false;
  for (int k = 0; k < out.count; ++k) {
    const SeriesSpec& series_spec = out.series[k];
    if (series_spec.measure != SeriesMeasure::exact) {
      error = quoted(series_name(series_spec)) + ": a Prometheus server serves only exact series";
      return false;
    }
    // Refusing these series here keeps series_query from having to build a query without a counter
    // name.
    if (exporter_counter(series_spec) == nullptr) {
      error = quoted(series_name(series_spec)) + ": node_exporter has no counter for it";
      return false;
    }
  }
  return true;
}

}  // namespace

int prometheus_line_count(const PrometheusSettings& settings) {
  return settings.series.count * static_cast<int>(settings.instances.size());
}

PrometheusLine prometheus_line(const PrometheusSettings& settings, int line) {
  const int instances = static_cast<int>(settings.instances.size());
  return PrometheusLine{line / instances, line % instances};
}

// Works on a copy of the series, so setting the instance leaves the shared choice in the settings
// as it was.
static SeriesSpec line_series(const PrometheusSettings& settings, int line) {
  const PrometheusLine which = prometheus_line(settings, line);
  SeriesSpec series_spec = settings.series.series[which.series];
  series_spec.instance = settings.instances[static_cast<std::size_t>(which.instance)];
  return series_spec;
}

std::string prometheus_line_name(const PrometheusSettings& settings, int line) {
  return series_name(line_series(settings, line));
}

// Spreads series times instances into one flat choice, in line order, so an index in it is also a
// line number. It stops at max_series entries even if the settings make more lines.
SeriesChoice prometheus_line_choice(const PrometheusSettings& settings) {
  SeriesChoice choice;
  const int lines = prometheus_line_count(settings);
  for (int line = 0; line < lines && line < max_series; ++line)
    choice.series[choice.count++] = line_series(settings, line);
  return choice;
}

bool parse_prometheus_url(std::string_view value, PrometheusServer& out, std::string& error) {
  // Stays 0 if the URL fails before its scheme is recognised. The cutting below then works on the
  // whole text, which does no harm, since `problem` is already set and nothing is written to
  // `out`.
  std::size_t scheme_end = 0;
  std::string problem = url_problem(value, scheme_end);
  std::string_view rest = value.substr(scheme_end);
  // Without a slash find returns npos, which min turns into the full length, so the path is empty.
  const std::size_t authority_end = std::min(rest.find('/'), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  // The last "@" ends the user part, so a password may hold one itself: "user:p@ss@host:9090"
  // gives the host "host:9090".
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // Checked only when nothing else was wrong, so the earlier and more specific reason is the one
  // reported.
  if (problem.empty() && !is_host_and_port(host)) problem = "no host[:port] after the scheme";
  if (!problem.empty()) {
    // A URL that holds a password is not echoed back.
    error = "STALLVIZ_PROMETHEUS" +
            (value.find('@') == std::string_view::npos ? "=" + quoted(value) : std::string()) +
            ": " + problem;
    return false;
  }
  std::string_view path = rest.substr(authority_end);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // `url` keeps the user and password, as requests need them; `shown` is built from the host alone
  // and is the form for display.
  out.url = std::string(value.substr(0, scheme_end)) + std::string(authority) + std::string(path);
  out.shown = std::string(value.substr(0, scheme_end)) + std::string(host) + std::string(path);
  return true;
}

bool parse_instance_list(std::string_view value, std::vector<std::string>& out,
                         std::string& error) {
  std::vector<std::string> instances;
  // The condition is <= so that an empty value also gets one pass. At the last piece `end` is the
  // size, so `start` moves one past it and the loop ends.
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    const std::string_view piece = trimmed(value.substr(start, end - start));
    // Has to come before the `continue` below, or an empty piece would be read again forever.
    // Empty pieces are skipped, so "a:1;;b:2;" names two instances.
    start = end + 1;
    if (piece.empty()) continue;
    std::string problem = instance_problem(piece);
    if (problem.empty() && holds(instances, piece)) problem = "named twice";
    if (!problem.empty()) {
      error = "STALLVIZ_INSTANCE: " + quoted(piece) + ": " + problem;
      return false;
    }
    // Copies the text, as `piece` only points into `value`.
    instances.emplace_back(piece);
  }
  if (instances.empty()) {
    error = "STALLVIZ_INSTANCE=" + quoted(value) + " names no instance (HOST:PORT[;HOST:PORT...])";
    return false;
  }
  // Written only once the whole list has passed, so a failure leaves the caller's list unchanged.
  out = std::move(instances);
  return true;
}

// Collects everything in a local object and moves it to `out` at the end, so the caller keeps its
// old settings on failure. The first problem found ends the parsing: URL, then instances, then
// series.
bool parse_prometheus_settings(std::string_view url, std::string_view instances,
                               std::string_view series, PrometheusSettings& out,
                               std::string& error) {
  PrometheusSettings settings;
  if (!parse_prometheus_url(url, settings.server, error)) return false;
  if (!parse_instance_list(instances, settings.instances, error)) return false;
  if (!parse_served_series(series, settings.series, error)) {
    // The series parser does not know which setting its text came from, so the name is added here;
    // the two parsers above write their own.
    error = "STALLVIZ_SERIES: " + error;
    return false;
  }
  // Needs both the series and the instances, so it comes after all the parsing. For example, 4
  // series on 5 instances make 20 lines.
  const int lines = prometheus_line_count(settings);
  if (lines > max_prometheus_lines) {
    error = "STALLVIZ_INSTANCE: " + std::to_string(settings.series.count) + " series x " +
            std::to_string(settings.instances.size()) + " instances make " + std::to_string(lines) +
            " lines, more than " + std::to_string(max_prometheus_lines);
    return false;
  }
  out = std::move(settings);
  return true;
}

// The build options are tested in turn, so with both libraries left out only libcurl is named.
// With both built in, the answer comes from the transport at run time.
std::string prometheus_client_missing() {
#if !defined(STALLVIZ_WITH_CURL)
  return "this stallviz was built without libcurl (Debian package libcurl4-openssl-dev)";
#elif !defined(STALLVIZ_WITH_JSON)
  return "this stallviz was built without nlohmann-json (Debian package nlohmann-json3-dev)";
#else
  return curl_transport_missing();
#endif
}
