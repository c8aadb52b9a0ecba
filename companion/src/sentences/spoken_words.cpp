#include "sentences/spoken_words.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "system/shown_text.h"

namespace quorlvox {
namespace {

// Programs that run the command named after them (the command is the one worth naming),
// with their options that take a value in the next word unless it is attached ("-u root",
// "-uroot", "--user root", "--user=root"): the letters of the short ones, the long ones.
struct Wrapper {
  std::string_view name;
  std::string_view shortWithValue;
  std::string_view longWithValue;  // each name between spaces
};
constexpr Wrapper kWrappers[] = {
    {"sudo", "CDghpRrTtUu",
     " chdir chroot close-from command-timeout group host other-user prompt role type user "},
    {"doas", "Cu", ""},
    {"env", "CSu", " chdir split-string unset "},
    {"time", "fo", " format output "},
    {"nice", "n", " adjustment "},
    {"nohup", "", ""},
    {"command", "", ""},
    {"exec", "a", ""},
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isBlank(unsigned char c) { return c <= 0x20 || c == 0x7f; }

std::string counted(long long count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

std::string joinedWithAnd(const std::string& big, long long small, std::string_view unit) {
  return small == 0 ? big : big + " and " + counted(small, unit);
}

// The words of a command line up to the first shell operator.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isBlank(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t end = pos;
    while (end < line.size() && !isBlank(static_cast<unsigned char>(line[end]))) ++end;
    if (end == pos) break;
    std::string_view word = line.substr(pos, end - pos);
    size_t operatorAt = word.find_first_of(";|&<>()");
    if (operatorAt != 0) words.push_back(word.substr(0, operatorAt));
    if (operatorAt != std::string_view::npos) break;
    pos = end;
  }
  return words;
}

bool isAssignment(std::string_view word) {
  size_t equals = word.find('=');
  return equals != std::string_view::npos && equals > 0 &&
         std::all_of(word.begin(), word.begin() + static_cast<long>(equals),
                     [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

bool isPlainWord(std::string_view word) {
  return !word.empty() && word.size() <= 24 && isAsciiLetter(word[0]) &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_';
         });
}

const Wrapper* wrapperNamed(std::string_view word) {
  for (const Wrapper& wrapper : kWrappers) {
    if (wrapper.name == word) return &wrapper;
  }
  return nullptr;
}

bool isNumber(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), isAsciiDigit);
}

// Whether an option word of the wrapper leaves its value to the next word.
bool valueFollows(const Wrapper& wrapper, std::string_view option) {
  if (option.starts_with("--")) {
    const std::string name = " " + std::string(option.substr(2)) + " ";
    return wrapper.longWithValue.find(name) != std::string_view::npos;
  }
  // A cluster of letters ("-Eu"): the first letter that takes a value takes the rest of the
  // word, or the next word when it is the last letter.
  for (size_t i = 1; i < option.size(); ++i) {
    if (wrapper.shortWithValue.find(option[i]) != std::string_view::npos) {
      return i + 1 == option.size();
    }
  }
  return false;
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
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
  if (whole < 600) return joinedWithAnd(counted(whole / 60, "minute"), whole % 60, "second");
  long long minutes = std::llround(seconds / 60);
  if (minutes < 60) return counted(minutes, "minute");
  return joinedWithAnd(counted(minutes / 60, "hour"), minutes % 60, "minute");
}

CommandName commandNameOf(std::string_view commandLine) {
  std::vector<std::string_view> words = wordsOf(commandLine);
  size_t at = 0;
  while (at < words.size() && isAssignment(words[at])) ++at;
  while (at < words.size()) {
    const Wrapper* wrapper = wrapperNamed(baseName(words[at]));
    if (!wrapper) break;
    ++at;
    // The wrapper's own options and assignments (sudo -u root, env A=1, nice -n 5, nice -5).
    while (at < words.size() &&
           (words[at][0] == '-' || isAssignment(words[at]) || isNumber(words[at]))) {
      const std::string_view word = words[at++];
      if (word == "--") break;
      if (word[0] == '-' && valueFollows(*wrapper, word)) ++at;
    }
  }
  if (at >= words.size()) return {};
  CommandName name;
  name.program = std::string(baseName(words[at]));
  name.name = name.program;
  if (at + 1 < words.size() && isPlainWord(words[at + 1])) {
    name.name += " " + std::string(words[at + 1]);
  }
  return name;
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
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // C1 controls and direction overrides too: they would reorder or hide what is shown.
    if (const std::size_t control = text[at] == ' ' ? 1 : controlLength(text, at)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      at += control;
    } else {
      out += text[at++];
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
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

}  // namespace quorlvox
