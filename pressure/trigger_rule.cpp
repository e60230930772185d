// SPDX-License-Identifier: MIT
// Parsing and naming pressure triggers.
#include "pressure/trigger_rule.h"

#include <sstream>

#include "pressure/resources.h"

namespace {

// Whole microseconds in decimal digits that fit the kernel's 32-bit field.
bool parse_microseconds(const std::string& text, std::uint32_t& value) {
  // UINT32_MAX has ten digits, and no ten-digit number can overflow the 64-bit sum, so the range
  // check after the loop sees the true value. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return false;
  // Written only on success; a refused text leaves value as it was.
  value = static_cast<std::uint32_t>(number);
  return true;
}

std::vector<std::string> words_of(const std::string& piece) {
  // Extraction with >> skips runs of white space, so a blank piece gives no words rather than
  // empty ones.
  std::istringstream stream(piece);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The reason one piece is malformed; "" when it is a trigger.
std::string parse_piece(const std::vector<std::string>& words, TriggerRule& trigger) {
  // Checked first, because the lines below index words[0] to words[3] without a further test.
  if (words.size() != 4) return "expected RESOURCE some|full STALL_US WINDOW_US";
  trigger.resource = resource_named(words[0]);
  // The sign is tested before the row is used as an index into psi_resources; a known resource
  // that is not core is refused with the same text.
  if (trigger.resource < 0 || !psi_resources[trigger.resource].core)
    return "unknown resource '" + words[0] + "' (" + resource_names(true) + ")";
  if (words[1] != "some" && words[1] != "full")
    return "'" + words[1] + "' is neither some nor full";
  trigger.line = words[1] == "some" ? PsiLineKind::some : PsiLineKind::full;
  if (!parse_microseconds(words[2], trigger.stall_us))
    return "the stall '" + words[2] + "' is not a number of microseconds";
  if (!parse_microseconds(words[3], trigger.window_us))
    return "the window '" + words[3] + "' is not a number of microseconds";
  return "";
}

}  // namespace

std::string kernel_trigger_text(const TriggerRule& trigger) {
  // The resource is left out here because arm_trigger uses it to choose the file this text is
  // written to.
  return std::string(line_word(trigger.line)) + " " + std::to_string(trigger.stall_us) + " " +
         std::to_string(trigger.window_us);
}

std::string trigger_label(const TriggerRule& trigger) {
  // resource must be a valid row of psi_resources, which parse_piece makes sure of.
  return std::string(psi_resources[trigger.resource].name) + " " + line_word(trigger.line) + " " +
         std::to_string(trigger.stall_us) + "/" + std::to_string(trigger.window_us);
}

bool parse_triggers(const std::string& value, std::vector<TriggerRule>& triggers,
                    std::string& error) {
  std::vector<TriggerRule> parsed;
  std::istringstream stream(value);
  for (std::string piece; std::getline(stream, piece, ';');) {
    std::vector<std::string> words = words_of(piece);
    if (words.empty()) continue;
    TriggerRule trigger;
    std::string reason = parse_piece(words, trigger);
    if (!reason.empty()) {
      // The piece is quoted from its words, so odd spacing in the value shows as single blanks.
      error = "STALLVIZ_TRIGGER: '" + joined(words) + "': " + reason;
      return false;
    }
    parsed.push_back(trigger);
  }
  // Reached by an empty value and by one of only blanks and ';', since such pieces are skipped
  // above.
  if (parsed.empty()) {
    error = "STALLVIZ_TRIGGER='" + value + "' holds no trigger";
    return false;
  }
  // Assigned only once every piece has parsed: one malformed piece leaves the caller's list
  // untouched, and success replaces the list rather than adding to it.
  triggers = parsed;
  return true;
}
