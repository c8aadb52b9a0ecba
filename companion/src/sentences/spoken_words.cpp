// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/spoken_words.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sentences/plain_text.h"

namespace quorlvox::sentences {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

std::string counted(long long count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

std::string joinedWithAnd(const std::string& big, long long small, std::string_view unit) {
  return small == 0 ? big : big + " and " + counted(small, unit);
}

}  // namespace

std::string spokenDuration(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, 1e9);
  long long whole = std::llround(seconds);
  if (seconds < 0.5) return "less than a second";
  if (whole < 60) return counted(whole, "second");
  long long minutes = std::llround(seconds / 60);
  if (minutes < 60) return counted(minutes, "minute");
  return joinedWithAnd(counted(minutes / 60, "hour"), minutes % 60, "minute");
}

std::string speakableToolName(std::string_view tool) {
  if (tool.starts_with("mcp__")) tool.remove_prefix(5);
  // camelCase ("readFile") is said in small letters, as snake_case is; a name that starts
  // with a capital (WebFetch) keeps its capitals.
  const bool camelCase = !tool.empty() && isLower(tool[0]);
  std::string out;
  for (size_t i = 0; i < tool.size(); ++i) {
    char c = tool[i];
    if (c == '_' || c == '-') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    // A word starts at a capital after a small letter ("WebFetch") or at the last capital
    // of a run that a small letter follows ("MCPSearch").
    bool wordStart = isUpper(c) && i > 0 &&
                     (isLower(tool[i - 1]) ||
                      (isUpper(tool[i - 1]) && i + 1 < tool.size() && isLower(tool[i + 1])));
    if (wordStart && !out.empty() && out.back() != ' ') out += ' ';
    const bool acronym = i + 1 < tool.size() && isUpper(tool[i + 1]);
    out += wordStart && camelCase && !acronym ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return oneLine(out);
}

std::string speakableName(std::string_view name) {
  std::string out(name);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
  return oneLine(out);
}

}  // namespace quorlvox::sentences
