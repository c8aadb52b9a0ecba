// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop_entry.h"

namespace quorl::platform::desktop_entry {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The string escapes of every value: \s \n \t \r \\.
std::string unescapedValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 's':
        out.push_back(' ');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        out.push_back('\\');
        out.push_back(value[i]);
    }
  }
  return out;
}

constexpr std::string_view kFieldCodes = "fFuUdDnNickvm";

}  // namespace

DesktopEntry parseDesktopEntry(std::string_view text) {
  DesktopEntry entry;
  bool inGroup = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Exec" && !entry.exec) entry.exec = unescapedValue(value);
    if (key == "Hidden") entry.hidden = value == "true";
  }
  return entry;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;         // a word has begun, possibly an empty quoted one
  bool onlyFieldCode = false;  // the word so far is nothing but field codes
  const auto endWord = [&] {
    if (inWord && !(word.empty() && onlyFieldCode)) words.push_back(word);
    word.clear();
    inWord = false;
    onlyFieldCode = false;
  };
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      endWord();
    } else if (c == '"') {
      inWord = true;
      onlyFieldCode = false;
      for (++i;; ++i) {
        if (i == exec.size()) return std::nullopt;  // unterminated quote
        if (exec[i] == '"') break;
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word.push_back(exec[i]);
      }
    } else if (c == '%') {
      if (i + 1 == exec.size()) return std::nullopt;
      const char code = exec[++i];
      if (code == '%') {
        word.push_back('%');
        onlyFieldCode = false;
      } else if (kFieldCodes.find(code) != std::string_view::npos) {
        if (!inWord) onlyFieldCode = true;
      } else {
        return std::nullopt;
      }
      inWord = true;
    } else {
      word.push_back(c);
      inWord = true;
      onlyFieldCode = false;
    }
  }
  endWord();
  if (words.empty() || words.front().empty()) return std::nullopt;
  return words;
}

}  // namespace quorl::platform::desktop_entry
