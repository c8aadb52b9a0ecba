// SPDX-License-Identifier: GPL-3.0-or-later
#include "ear/ear_text.h"

#include <algorithm>
#include <optional>

namespace quorlvox::sentences {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Units after a number, as they are said.
struct Unit {
  std::string_view written;
  std::string_view said;
};
constexpr Unit kUnits[] = {
    {"ns", "nanoseconds"}, {"us", "microseconds"}, {"µs", "microseconds"}, {"ms", "milliseconds"},
    {"s", "seconds"},      {"sec", "seconds"},     {"min", "minutes"},     {"h", "hours"},
    {"KB", "kilobytes"},   {"kB", "kilobytes"},    {"KiB", "kilobytes"},   {"MB", "megabytes"},
    {"MiB", "megabytes"},  {"GB", "gigabytes"},    {"GiB", "gigabytes"},   {"TB", "terabytes"},
    {"%", "percent"},
};

std::optional<std::string_view> unitSaid(std::string_view written) {
  for (const Unit& unit : kUnits) {
    if (unit.written == written) return unit.said;
  }
  return std::nullopt;
}

// Punctuation that may stand around a word and is kept around what replaces it.
bool isWrapping(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '"' || c == '\'' || c == ',' ||
         c == '.' || c == ';' || c == ':' || c == '!' || c == '?';
}

bool looksLikeHash(std::string_view word) {
  if (word.size() < 7 || !std::all_of(word.begin(), word.end(), isHexDigit)) return false;
  // A word of hex letters alone ("deadbeef", "facade") may be a word; a hash has digits.
  const bool digit = std::any_of(word.begin(), word.end(), isDigit);
  const bool letter = std::any_of(word.begin(), word.end(), isLetter);
  return digit && (letter || word.size() >= 12);
}

std::string_view afterLastSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool looksLikePath(std::string_view word) {
  if (word.find('/') == std::string_view::npos || word.size() < 3) return false;
  if (word.starts_with('/') || word.starts_with("~/") || word.starts_with("./") ||
      word.starts_with("../")) {
    return true;
  }
  // "src/main.cpp", "a/b/c": not "and/or" or "1/2".
  const bool fileName = afterLastSlash(word).find('.') != std::string_view::npos;
  return fileName || std::count(word.begin(), word.end(), '/') >= 2;
}

// "14:05" as "14 oh 5", "9:30" as "9 30", "14:00" as "14 hundred"; none when the word is
// no clock time.
std::optional<std::string> clockTime(std::string_view word) {
  const size_t colon = word.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || word.size() != colon + 3) {
    return std::nullopt;
  }
  if (!isDigit(word[0]) || (colon == 2 && !isDigit(word[1])) || !isDigit(word[colon + 1]) ||
      !isDigit(word[colon + 2])) {
    return std::nullopt;
  }
  const int hour = std::stoi(std::string(word.substr(0, colon)));
  const int minute = std::stoi(std::string(word.substr(colon + 1)));
  if (hour > 23 || minute > 59) return std::nullopt;
  std::string said = std::to_string(hour);
  if (minute == 0) return said + (hour > 12 || hour == 0 ? " hundred" : " o'clock");
  if (minute < 10) return said + " oh " + std::to_string(minute);
  return said + " " + std::to_string(minute);
}

// A number with its unit attached ("250ms", "1.5s", "45%"); none otherwise.
std::optional<std::string> numberWithUnit(std::string_view word) {
  size_t digits = 0;
  while (digits < word.size() && (isDigit(word[digits]) || word[digits] == '.')) ++digits;
  if (digits == 0 || digits == word.size() || !isDigit(word[0]) || word[digits - 1] == '.') {
    return std::nullopt;
  }
  std::optional<std::string_view> said = unitSaid(word.substr(digits));
  if (!said) return std::nullopt;
  return std::string(word.substr(0, digits)) + " " + std::string(*said);
}

bool isNumber(std::string_view word) {
  return !word.empty() && isDigit(word[0]) &&
         std::all_of(word.begin(), word.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// One word (no blanks) as it is said; empty when it is left out. `previous` is the word
// said before it, for a unit that stands apart from its number ("3 MB").
std::string wordForEar(std::string_view word, std::string_view previous) {
  size_t lead = 0;
  while (lead < word.size() && isWrapping(word[lead]) && word[lead] != '.') ++lead;
  size_t tail = word.size();
  while (tail > lead && isWrapping(word[tail - 1])) --tail;
  // A clock time ends in digits, never in the colon after it ("at 14:05:").
  std::string_view core = word.substr(lead, tail - lead);
  const std::string before(word.substr(0, lead));
  const std::string after(word.substr(tail));
  if (core.empty()) return std::string(word);

  if (size_t scheme = core.find("://");
      scheme != std::string_view::npos || core.starts_with("www.")) {
    std::string_view host = scheme == std::string_view::npos ? core : core.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (host.starts_with("www.")) host.remove_prefix(4);
    return host.empty() ? "" : before + std::string(host) + after;
  }
  if (looksLikeHash(core)) return before.empty() ? after : "";
  if (looksLikePath(core)) return before + std::string(afterLastSlash(core)) + after;
  if (auto time = clockTime(core)) return before + *time + after;
  if (auto unit = numberWithUnit(core)) return before + *unit + after;
  if (auto unit = unitSaid(core); unit && isNumber(previous) && core != "s" && core != "h") {
    return before + std::string(*unit) + after;
  }
  return std::string(word);
}

// The line without code spans of several words; a one-word span loses its ticks.
std::string withoutCodeSpans(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '`' || line.substr(i).starts_with("```")) {
      out += line[i];
      continue;
    }
    const size_t close = line.find('`', i + 1);
    if (close == std::string_view::npos) {
      out += line.substr(i);
      break;
    }
    std::string_view span = line.substr(i + 1, close - i - 1);
    if (span.find(' ') == std::string_view::npos) out += span;
    i = close;
  }
  return out;
}

}  // namespace

std::string earText(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string line = withoutCodeSpans(text.substr(pos, end - pos));
    std::string said;
    std::string previous;
    for (size_t at = 0; at < line.size();) {
      if (isSpace(line[at])) {
        if (!said.empty() && said.back() != ' ') said += ' ';
        ++at;
        continue;
      }
      size_t wordEnd = at;
      while (wordEnd < line.size() && !isSpace(line[wordEnd])) ++wordEnd;
      const std::string_view word = std::string_view(line).substr(at, wordEnd - at);
      said += wordForEar(word, previous);
      previous = std::string(word);
      at = wordEnd;
    }
    // A word left out leaves no double blank, nor one before a comma or a stop (but a dot
    // that starts a word, as in ".env", keeps its blank).
    std::string tidy;
    for (size_t i = 0; i < said.size(); ++i) {
      const char c = said[i];
      const bool endsClause =
          c == ',' || (c == '.' && (i + 1 == said.size() || said[i + 1] == ' '));
      if ((c == ' ' || endsClause) && !tidy.empty() && tidy.back() == ' ') tidy.pop_back();
      if (c == ' ' && tidy.empty()) continue;
      tidy += c;
    }
    while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    out += tidy;
    if (end < text.size()) out += '\n';
    pos = end + 1;
  }
  return out;
}

}  // namespace quorlvox::sentences
