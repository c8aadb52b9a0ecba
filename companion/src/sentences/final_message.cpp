// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/final_message.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "ear/ear_text.h"
#include "platform/text.h"
#include "sentences/plain_text.h"

namespace quorlvox::sentences {
namespace {

// One piece of a message: a heading, a point of a list, or a paragraph, as raw text.
struct Block {
  enum Kind { kHeading, kPoint, kParagraph } kind = kParagraph;
  std::string text;
};

// What a message is made of: its blocks outside code, and how much of it is code.
struct Parsed {
  std::vector<Block> blocks;
  std::size_t codeBytes = 0;
  std::size_t proseBytes = 0;
};

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

std::size_t wordCount(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

// The text of a list item without its mark ("- ", "* ", "+ ", "1. ", "2) "); none when the
// line is no list item.
std::optional<std::string_view> pointText(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    return trimmed(line.substr(2));
  }
  std::size_t digits = 0;
  while (digits < line.size() && digits < 3 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
      line[digits + 1] == ' ') {
    return trimmed(line.substr(digits + 2));
  }
  return std::nullopt;
}

// The text of a heading: "# Summary", a line that is all bold ("**Changes**"), or a short
// line that leads into what follows ("What I changed:"); none for any other line.
std::optional<std::string_view> headingText(std::string_view line) {
  if (line.starts_with('#')) {
    line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
    return trimmed(line);
  }
  for (std::string_view mark : {"**", "__"}) {
    std::string_view inner = line;
    if (inner.ends_with(':')) inner.remove_suffix(1);
    if (inner.size() > 4 && inner.starts_with(mark) && inner.ends_with(mark) &&
        inner.substr(2, inner.size() - 4).find(mark) == std::string_view::npos) {
      return trimmed(inner.substr(2, inner.size() - 4));
    }
  }
  if (line.ends_with(':') && wordCount(line) <= 8) return line.substr(0, line.size() - 1);
  return std::nullopt;
}

bool isTableRow(std::string_view line) { return line.starts_with('|'); }

Parsed parsed(std::string_view message) {
  Parsed out;
  bool inCode = false;
  bool paragraphOpen = false;  // the last block takes the next plain line
  for (std::size_t pos = 0; pos <= message.size();) {
    const std::size_t end = std::min(message.find('\n', pos), message.size());
    const std::string_view raw = message.substr(pos, end - pos);
    pos = end + 1;
    std::string_view line = trimmed(raw);
    while (!inCode && line.starts_with('>')) line = trimmed(line.substr(1));
    if (line.starts_with("```") || line.starts_with("~~~")) {
      inCode = !inCode;
      paragraphOpen = false;
      continue;
    }
    if (inCode) {
      out.codeBytes += line.size();
      continue;
    }
    if (line.empty() || isTableRow(line) || line == "---" || line == "***") {
      paragraphOpen = false;
      continue;
    }
    out.proseBytes += line.size();
    if (std::optional<std::string_view> point = pointText(line)) {
      out.blocks.push_back({Block::kPoint, std::string(*point)});
      paragraphOpen = true;
    } else if (std::optional<std::string_view> heading = headingText(line)) {
      out.blocks.push_back({Block::kHeading, std::string(*heading)});
      paragraphOpen = false;
    } else if (paragraphOpen && !out.blocks.empty()) {
      out.blocks.back().text += " " + std::string(line);
    } else {
      out.blocks.push_back({Block::kParagraph, std::string(line)});
      paragraphOpen = true;
    }
  }
  // A short line with no mark of its own over a list ("What I changed") is its heading.
  for (std::size_t i = 0; i + 1 < out.blocks.size(); ++i) {
    Block& block = out.blocks[i];
    const char last = block.text.empty() ? '.' : block.text.back();
    if (block.kind == Block::kParagraph && out.blocks[i + 1].kind == Block::kPoint &&
        wordCount(block.text) <= 5 && last != '.' && last != '!' && last != '?') {
      block.kind = Block::kHeading;
    }
  }
  return out;
}

// A message whose code outweighs its words twice over has no sentence to tell.
bool mostlyCode(const Parsed& message) { return message.codeBytes > 2 * message.proseBytes; }

// The block's text for the ear, on one line, without emphasis and code ticks.
std::string said(std::string_view text) {
  std::string out;
  for (char c : earText(text)) {
    if (c != '*' && c != '`' && c != '#') out += c;
  }
  // Emphasis with underscores, as a whole word's marks ("_now_"), not inside names.
  std::string plain;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool edge = i == 0 || i + 1 == out.size() || out[i - 1] == ' ' || out[i + 1] == ' ';
    if (out[i] == '_' && edge) continue;
    plain += out[i];
  }
  return oneLine(plain);
}

// The sentences of a text: each ends at ".", "!" or "?" before a blank or the end.
std::vector<std::string> sentencesOf(const std::string& text) {
  std::vector<std::string> sentences;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool end = text[i] == '.' || text[i] == '!' || text[i] == '?';
    if (end && (i + 1 == text.size() || text[i + 1] == ' ')) {
      std::string sentence(trimmed(std::string_view(text).substr(start, i + 1 - start)));
      if (!sentence.empty()) sentences.push_back(std::move(sentence));
      start = i + 1;
    }
  }
  std::string rest(trimmed(std::string_view(text).substr(std::min(start, text.size()))));
  if (!rest.empty()) sentences.push_back(std::move(rest));
  return sentences;
}

// The sentence's words in lower case, from its first letter or digit on.
std::string wordsOf(std::string_view sentence) {
  std::size_t start = 0;
  while (start < sentence.size()) {
    const char c = sentence[start];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) break;
    ++start;
  }
  return quorl::platform::lowered(sentence.substr(start));
}

bool startsWithWord(const std::string& words, std::string_view start) {
  if (!words.starts_with(start)) return false;
  if (words.size() == start.size()) return true;
  const char next = words[start.size()];
  return !((next >= 'a' && next <= 'z') || (next >= '0' && next <= '9') || next == '\'');
}

// What an agent says before its news: an announcement ("I'll summarize what I did", "Let me
// explain", "Here is the summary") or a short cry ("Done!", "Great question!", "Sure").
constexpr std::array kAnnouncements = {
    "i'll",      "i will",  "i'm going to", "i am going to", "let me", "let's",
    "here is",   "here's",  "here are",     "great question", "good question", "now let me",
};
constexpr std::array kCries = {
    "done",      "sure",      "okay",    "ok",      "alright", "all right", "great", "perfect",
    "excellent", "got it",    "absolutely", "certainly", "of course", "understood", "thanks",
    "thank you", "you're right", "you are right", "yes", "no problem", "awesome", "nice",
};
// A cry of at most this many words is an opener; a longer sentence that starts with one
// ("Sure, I fixed the parser") carries news.
constexpr std::size_t kCryWords = 4;

bool isOpener(const std::string& sentence) {
  const std::string words = wordsOf(sentence);
  if (words.empty()) return true;
  for (std::string_view start : kAnnouncements) {
    if (startsWithWord(words, start)) return true;
  }
  if (wordCount(words) > kCryWords) return false;
  for (std::string_view start : kCries) {
    if (startsWithWord(words, start)) return true;
  }
  return false;
}

// Words that tell how the turn came out.
constexpr std::array kOutcomeWords = {
    "fixed",    "fix",      "added",    "removed",  "deleted",     "updated",   "changed",
    "created",  "renamed",  "moved",    "replaced", "implemented", "refactored", "wrote",
    "passed",   "pass",     "passes",   "passing",  "failed",      "fail",      "fails",
    "failing",  "failure",  "blocked",  "need",     "needs",       "needed",    "unable",
    "cannot",   "can't",    "couldn't", "error",    "errors",      "broken",    "works",
    "succeeded", "merged",  "committed", "pushed",  "resolved",    "found",     "green",
    "missing",
};
constexpr std::array kOutcomePhrases = {"could not", "did not", "does not", "not able",
                                        "wasn't able", "is ready", "are ready"};

bool hasOutcome(const std::string& sentence) {
  const std::string words = wordsOf(sentence);
  for (std::string_view phrase : kOutcomePhrases) {
    if (words.find(phrase) != std::string::npos) return true;
  }
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = start;
    while (end < words.size() && ((words[end] >= 'a' && words[end] <= 'z') || words[end] == '\'')) {
      ++end;
    }
    const std::string_view word = std::string_view(words).substr(start, end - start);
    if (std::find(kOutcomeWords.begin(), kOutcomeWords.end(), word) != kOutcomeWords.end()) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A heading over the turn's outcome: "Summary", "TL;DR", "What I changed", "Result".
constexpr std::array kSummaryWords = {"summary", "tl;dr", "tldr",    "result",  "results",
                                      "outcome", "changes", "changed", "what i did", "status",
                                      "conclusion", "in short", "bottom line", "done", "fixed"};

bool isSummaryHeading(const std::string& heading) {
  const std::string words = wordsOf(heading);
  return std::any_of(kSummaryWords.begin(), kSummaryWords.end(), [&](std::string_view word) {
    std::size_t at = words.find(word);
    while (at != std::string::npos) {
      const bool startsWord = at == 0 || words[at - 1] == ' ';
      if (startsWord && startsWithWord(words.substr(at), word)) return true;
      at = words.find(word, at + 1);
    }
    return false;
  });
}

// The text cut at a word when longer than about `maxChars` characters, at a character's
// end (the text is valid UTF-8).
std::string cut(std::string text, std::size_t maxChars) {
  if (text.size() <= maxChars) return text;
  std::size_t at = text.rfind(' ', maxChars);
  if (at == std::string::npos || at == 0) {
    at = maxChars;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  }
  text.resize(at);
  while (!text.empty() && (text.back() == ',' || text.back() == ' ' || text.back() == ':')) {
    text.pop_back();
  }
  return text;
}

// The first sentence of the block that is more than an opener; empty when it has none.
std::string firstNews(const Block& block) {
  for (const std::string& sentence : sentencesOf(said(block.text))) {
    if (!isOpener(sentence)) return sentence;
  }
  return "";
}

}  // namespace

std::string gistOf(std::string_view message, std::size_t maxChars) {
  const Parsed parts = parsed(message);
  if (mostlyCode(parts)) return "";
  // The first point under a summary heading.
  for (std::size_t i = 0; i < parts.blocks.size(); ++i) {
    if (parts.blocks[i].kind != Block::kHeading || !isSummaryHeading(said(parts.blocks[i].text))) {
      continue;
    }
    for (std::size_t j = i + 1; j < parts.blocks.size(); ++j) {
      if (parts.blocks[j].kind == Block::kHeading) break;
      if (std::string news = firstNews(parts.blocks[j]); !news.empty()) return cut(news, maxChars);
    }
  }
  // Else the first sentence with an outcome word, or the first that is no opener.
  std::string first;
  for (const Block& block : parts.blocks) {
    if (block.kind == Block::kHeading) continue;
    for (const std::string& sentence : sentencesOf(said(block.text))) {
      if (isOpener(sentence)) continue;
      if (hasOutcome(sentence)) return cut(sentence, maxChars);
      if (first.empty()) first = sentence;
    }
  }
  return cut(first, maxChars);
}

std::string readableMessage(std::string_view message) {
  std::string out;
  for (const Block& block : parsed(message).blocks) {
    std::string text = said(block.text);
    if (text.empty()) continue;
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') {
      if (last == ':' || last == ';' || last == ',') text.pop_back();
      text += '.';
    }
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace quorlvox::sentences
