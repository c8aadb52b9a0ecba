// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entry reading and Exec splitting on any bytes. splitExec is compared with a
// reference that works in two passes (quotes first, then field codes on what stood
// outside quotes); its words must survive being quoted and split again; and an Exec
// value written with the string escapes must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/linux/desktop_entry.h"

namespace {

namespace desktop_entry = quorl::platform::desktop_entry;
using quorl::fuzz::check;
using Words = std::vector<std::string>;

constexpr std::string_view kFieldCodes = "fFuUdDnNickvm";
constexpr std::string_view kQuotedEscapes = "\"`$\\";

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// One byte of a word after quote removal, and whether it stood inside quotes.
struct Piece {
  char byte;
  bool quoted;
  std::size_t at;  // offset in the Exec value
};
struct RawWord {
  std::vector<Piece> pieces;
  bool hasQuotes = false;  // even "" makes a word that field code removal cannot drop
};

// Pass one: words split at unquoted space, tab and line feed; inside double quotes a
// backslash takes the next byte literally when it is one of " ` $ \. None when a quote
// is not closed.
std::optional<std::vector<RawWord>> quotedWords(std::string_view exec) {
  std::vector<RawWord> words;
  std::optional<RawWord> word;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (isSeparator(exec[i])) {
      if (word) words.push_back(std::move(*word));
      word.reset();
      continue;
    }
    if (!word) word.emplace();
    if (exec[i] != '"') {
      word->pieces.push_back({exec[i], false, i});
      continue;
    }
    word->hasQuotes = true;
    std::size_t j = i + 1;
    for (; j < exec.size() && exec[j] != '"'; ++j) {
      const bool escape = exec[j] == '\\' && j + 1 < exec.size() &&
                          kQuotedEscapes.find(exec[j + 1]) != std::string_view::npos;
      if (escape) ++j;
      word->pieces.push_back({exec[j], true, j});
    }
    if (j == exec.size()) return std::nullopt;
    i = j;
  }
  if (word) words.push_back(std::move(*word));
  return words;
}

// How each byte of a finished word came about.
enum class Origin { kLiteral, kQuoted, kPercentPair };
struct Word {
  std::string text;
  std::vector<Origin> origins;
};

// Pass two: outside quotes "%%" gives "%", a known field code gives nothing, any other
// "%" makes the value malformed. A word that is left empty and had no quotes is dropped.
std::optional<std::vector<Word>> referenceSplit(std::string_view exec) {
  const auto raw = quotedWords(exec);
  if (!raw) return std::nullopt;
  std::vector<Word> words;
  for (const RawWord& rawWord : *raw) {
    Word word;
    const auto& pieces = rawWord.pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].quoted || pieces[i].byte != '%') {
        word.text.push_back(pieces[i].byte);
        word.origins.push_back(pieces[i].quoted ? Origin::kQuoted : Origin::kLiteral);
        continue;
      }
      // The code is the very next byte of the value, so not a quote nor a separator.
      const bool next =
          i + 1 < pieces.size() && !pieces[i + 1].quoted && pieces[i + 1].at == pieces[i].at + 1;
      if (!next) return std::nullopt;
      const char code = pieces[++i].byte;
      if (code == '%') {
        word.text.push_back('%');
        word.origins.push_back(Origin::kPercentPair);
      } else if (kFieldCodes.find(code) == std::string_view::npos) {
        return std::nullopt;
      }
    }
    if (!word.text.empty() || rawWord.hasQuotes) words.push_back(std::move(word));
  }
  if (words.empty() || words.front().text.empty()) return std::nullopt;
  return words;
}

std::string quoted(const Words& words) {
  std::string exec;
  for (const auto& word : words) {
    if (!exec.empty()) exec.push_back(' ');
    exec.push_back('"');
    for (const char c : word) {
      if (kQuotedEscapes.find(c) != std::string_view::npos) exec.push_back('\\');
      exec.push_back(c);
    }
    exec.push_back('"');
  }
  return exec;
}

// The string escapes of a desktop entry value, so that any bytes fit on one line and
// keep their leading and trailing blanks.
std::string escapedValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case ' ':
        out += "\\s";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void checkSplit(std::string_view exec) {
  const auto words = desktop_entry::splitExec(exec);
  const auto expected = referenceSplit(exec);
  check(words.has_value() == expected.has_value(),
        words ? "splitExec takes a malformed Exec value" : "splitExec refuses a good Exec value",
        exec);
  if (!words) return;
  check(words->size() == expected->size(), "splitExec gives another number of words", exec);
  for (std::size_t w = 0; w < words->size(); ++w) {
    const std::string& word = (*words)[w];
    check(word == (*expected)[w].text, "splitExec gives another word", exec);
    // A field code left in a word must be a literal: from "%%" or from inside quotes.
    const auto& origins = (*expected)[w].origins;
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
      if (word[i] != '%' || kFieldCodes.find(word[i + 1]) == std::string_view::npos) continue;
      check(origins[i] != Origin::kLiteral, "a field code left in a word", exec);
    }
  }
  if (exec.find('"') == std::string_view::npos && exec.find("%%") == std::string_view::npos) {
    for (const auto& word : *words) {
      check(word.find('%') == std::string::npos, "a \"%\" with neither quotes nor \"%%\"", exec);
    }
  }
  const std::string again = quoted(*words);
  check(desktop_entry::splitExec(again) == words, "quoted words split differently", again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The bytes as a whole desktop entry file.
  const auto entry = desktop_entry::parseDesktopEntry(input);
  if (entry.exec) checkSplit(*entry.exec);

  // The bytes as an Exec value.
  checkSplit(input);

  // The bytes written as the Exec value of a file with distractions around it: another
  // group's Exec before, a second Exec after (the first counts), Hidden at the end.
  const std::string file = "# made by hand\n[Other Group]\nExec=wrong\n\n[Desktop Entry]\n" +
                           std::string("Name=Quorl Vox\r\nExec = ") + escapedValue(input) +
                           "\nExec=second\n  Hidden=true  \n";
  const auto written = desktop_entry::parseDesktopEntry(file);
  check(written.exec == std::string(input), "an escaped Exec value does not read back", file);
  check(written.hidden, "Hidden=true is lost", file);
  return 0;
}
