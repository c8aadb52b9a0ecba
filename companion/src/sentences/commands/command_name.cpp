// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/commands/command_name.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace quorlvox::sentences {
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
    {"timeout", "ks", " kill-after signal "},
};

// Programs that read a pipeline's output: the command before them is the one that worked.
constexpr std::string_view kFilters[] = {
    "tee",  "less", "more", "head", "tail", "grep", "egrep", "fgrep",  "rg", "cat",
    "sort", "uniq", "wc",   "cut",  "tr",   "sed",  "awk",   "column", "ts", "lolcat",
};

// Interpreters: the script or module they run is what the user knows the line by. Their
// options that take the next word (python's -W, node's -r) are listed; "-m" and "-e" name
// the module or the inline code.
struct Interpreter {
  std::string_view name;  // a prefix: "python" covers python3 and python3.11
  std::string_view shortWithValue;
};
constexpr Interpreter kInterpreters[] = {
    {"python", "WX"}, {"pypy", "WX"},  {"node", "r"}, {"nodejs", "r"}, {"deno", ""},
    {"bun", ""},      {"ruby", "I"},   {"perl", "I"}, {"php", ""},     {"bash", "o"},
    {"sh", "o"},      {"dash", "o"},   {"zsh", "o"},  {"fish", ""},    {"tsx", ""},
    {"ts-node", ""},  {"Rscript", ""}, {"lua", ""},
};

// Script file endings that are dropped from a name ("sync.sh" is "sync").
constexpr std::string_view kScriptEndings[] = {".sh", ".bash", ".zsh", ".fish", ".py",
                                               ".js", ".mjs",  ".cjs", ".ts",   ".rb",
                                               ".pl", ".php",  ".lua", ".R"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// One simple command's words, and the operator that ends it ("" at the end of the line).
struct Segment {
  std::vector<std::string> words;
  std::string after;
};

// Splits a line at the shell's operators outside quotes. Quotes are taken off the words;
// redirections ("> log", "2>&1", "<in") and parentheses are left out.
std::vector<Segment> segmentsOf(std::string_view line) {
  std::vector<Segment> segments(1);
  std::string word;
  bool inWord = false;
  bool skipNext = false;  // the next word is a redirection's target
  auto endWord = [&] {
    if (inWord && !skipNext) segments.back().words.push_back(word);
    if (inWord) skipNext = false;
    word.clear();
    inWord = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'' || c == '"') {
      const size_t close = line.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      word.append(line.substr(i + 1, end - i - 1));
      inWord = true;
      i = end;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (isBlank(static_cast<unsigned char>(c))) {
      endWord();
    } else if (c == ';' || c == '|' || c == '&' || c == '\n') {
      // "2>&1" and "&>" are redirections, not operators.
      if (c == '&' && i + 1 < line.size() && line[i + 1] == '>') {
        endWord();
        skipNext = true;
        ++i;
        continue;
      }
      endWord();
      std::string op(1, c);
      if (i + 1 < line.size() && (line[i + 1] == c || (c == '|' && line[i + 1] == '&'))) {
        op += line[++i];
      }
      segments.back().after = op;
      segments.emplace_back();
    } else if (c == '<' || c == '>') {
      // A file descriptor's number before it belongs to the redirection.
      if (std::all_of(word.begin(), word.end(), isAsciiDigit)) word.clear(), inWord = false;
      endWord();
      while (i + 1 < line.size() && (line[i + 1] == '>' || line[i + 1] == '<')) ++i;
      if (i + 1 < line.size() && line[i + 1] == '&') {
        ++i;
        while (i + 1 < line.size() && (isAsciiDigit(line[i + 1]) || line[i + 1] == '-')) ++i;
      } else {
        skipNext = true;
      }
    } else if (c == '(' || c == ')' || c == '{' || c == '}') {
      endWord();
    } else {
      word += c;
      inWord = true;
    }
  }
  endWord();
  std::erase_if(segments, [](const Segment& s) { return s.words.empty(); });
  return segments;
}

bool isOneOf(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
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

bool isNumber(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), isAsciiDigit);
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

const Wrapper* wrapperNamed(std::string_view word) {
  for (const Wrapper& wrapper : kWrappers) {
    if (wrapper.name == word) return &wrapper;
  }
  return nullptr;
}

const Interpreter* interpreterNamed(std::string_view program) {
  for (const Interpreter& known : kInterpreters) {
    if (!program.starts_with(known.name)) continue;
    std::string_view rest = program.substr(known.name.size());
    // python3, python3.11, node18: a version may follow the name.
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return isAsciiDigit(c) || c == '.'; })) {
      return &known;
    }
  }
  return nullptr;
}

// Whether an option word of the wrapper leaves its value to the next word.
bool valueFollows(const Wrapper& wrapper, std::string_view option) {
  if (option.starts_with("--")) {
    const std::string name = std::string(" ").append(option.substr(2)).append(" ");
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

// A script's name without its folder and its file ending.
std::string scriptStem(std::string_view path) {
  std::string_view name = baseName(path);
  for (std::string_view ending : kScriptEndings) {
    if (name.size() > ending.size() && name.ends_with(ending)) {
      name.remove_suffix(ending.size());
      break;
    }
  }
  return std::string(name);
}

// The name of what an interpreter runs: its script's stem, its -m module; none for
// inline code or an interactive one.
std::optional<std::string> interpretedName(const Interpreter& interpreter,
                                           const std::vector<std::string>& words, size_t at) {
  for (size_t i = at; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-m" && i + 1 < words.size()) return words[i + 1];
    if (word == "-c" || word == "-e" || word == "--eval") return std::nullopt;
    if (word == "run" && (interpreter.name == "deno" || interpreter.name == "bun")) continue;
    if (word.starts_with('-')) {
      if (word.size() == 2 && interpreter.shortWithValue.find(word[1]) != std::string::npos) ++i;
      continue;
    }
    return scriptStem(word);
  }
  return std::nullopt;
}

CommandName nameOfSegment(const std::vector<std::string>& words) {
  size_t at = 0;
  while (at < words.size() && isAssignment(words[at])) ++at;
  while (at < words.size()) {
    const Wrapper* wrapper = wrapperNamed(baseName(words[at]));
    if (!wrapper) break;
    ++at;
    // The wrapper's own options and assignments (sudo -u root, env A=1, nice -n 5, nice -5),
    // and timeout's duration.
    while (at < words.size() &&
           (words[at][0] == '-' || isAssignment(words[at]) || isNumber(words[at]) ||
            (wrapper->name == "timeout" && isAsciiDigit(words[at][0])))) {
      const std::string& word = words[at++];
      if (word == "--") break;
      if (word[0] == '-' && valueFollows(*wrapper, word)) ++at;
    }
  }
  if (at >= words.size()) return {};
  CommandName name;
  name.program = std::string(baseName(words[at]));
  if (const Interpreter* interpreter = interpreterNamed(name.program)) {
    name.name = interpretedName(*interpreter, words, at + 1).value_or(name.program);
    return name;
  }
  name.name = scriptStem(name.program);
  if (at + 1 < words.size() && isPlainWord(words[at + 1])) {
    name.name += " " + words[at + 1];
    // A runner's script: npm run build, yarn run lint, poetry run pytest.
    if ((words[at + 1] == "run" || words[at + 1] == "run-script") && at + 2 < words.size() &&
        isPlainWord(words[at + 2])) {
      name.name = name.program + " run " + words[at + 2];
    }
  }
  return name;
}

// The command whose status is the line's: the last of a list, and in the last pipeline
// the last command that is no filter.
const Segment* decidingSegment(const std::vector<Segment>& segments) {
  if (segments.empty()) return nullptr;
  // The last pipeline: the segments after the last list operator.
  size_t first = segments.size() - 1;
  while (first > 0 && (segments[first - 1].after == "|" || segments[first - 1].after == "|&")) {
    --first;
  }
  for (size_t i = segments.size(); i-- > first;) {
    CommandName name = nameOfSegment(segments[i].words);
    if (!isOneOf(name.program, kFilters) || i == first) return &segments[i];
  }
  return &segments[first];
}

}  // namespace

CommandName commandNameOf(std::string_view commandLine) {
  std::vector<Segment> segments = segmentsOf(commandLine);
  const Segment* deciding = decidingSegment(segments);
  if (!deciding) return {};
  return nameOfSegment(deciding->words);
}

}  // namespace quorlvox::sentences
