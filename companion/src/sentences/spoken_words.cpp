// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/spoken_words.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sentences/utterance_of.h"
#include "system/shown_text.h"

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

// A line without the marks of a list item or a quote and without emphasis and code ticks.
std::string withoutMarkdown(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  while (!line.empty() && line[0] == '>') line.remove_prefix(1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    line.remove_prefix(2);
  }
  std::string out;
  for (char c : line) {
    if (c != '*' && c != '`') out += c;
  }
  return out;
}

// Drops the last character when the text ends inside it (the text was valid UTF-8
// before it was cut).
void dropCutCharacter(std::string& text) {
  size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  auto first = static_cast<unsigned char>(text[lead - 1]);
  size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  if (text.size() - (lead - 1) < length) text.resize(lead - 1);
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
    out += c;
  }
  return oneLine(out);
}

std::string speakableName(std::string_view name) {
  std::string out(name);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
  return oneLine(out);
}

std::string oneLine(std::string_view text) {
  // The rule of spokenText, with room for every character.
  return spokenText(text, std::numeric_limits<std::size_t>::max());
}

std::string firstSentence(std::string_view message, size_t maxChars) {
  // The first paragraph that holds words; a heading or a code fence is none, and a line
  // that ends in a colon ends it (what follows is a list or a block).
  std::string paragraph;
  bool inCode = false;
  for (size_t pos = 0; pos <= message.size();) {
    size_t end = std::min(message.find('\n', pos), message.size());
    std::string_view raw = message.substr(pos, end - pos);
    pos = end + 1;
    raw.remove_prefix(std::min(raw.find_first_not_of(" \t"), raw.size()));
    bool fence = raw.starts_with("```") || raw.starts_with("~~~");
    if (fence) inCode = !inCode;
    std::string line = oneLine(withoutMarkdown(raw));
    if (fence || inCode || line.empty() || raw.starts_with('#')) {
      if (!paragraph.empty()) break;
      continue;
    }
    paragraph += line + " ";
    if (line.back() == ':') {
      paragraph.erase(paragraph.size() - 2);
      break;
    }
  }
  std::string text = oneLine(paragraph);
  for (size_t i = 0; i < text.size(); ++i) {
    bool end = text[i] == '.' || text[i] == '!' || text[i] == '?';
    if (end && (i + 1 == text.size() || text[i + 1] == ' ')) {
      text.resize(i + 1);
      break;
    }
  }
  if (text.size() > maxChars) {
    size_t cut = text.rfind(' ', maxChars);
    text.resize(cut == std::string::npos || cut == 0 ? maxChars : cut);
    dropCutCharacter(text);
    while (!text.empty() && (text.back() == ',' || text.back() == ' ')) text.pop_back();
  }
  return text;
}

}  // namespace quorlvox::sentences
