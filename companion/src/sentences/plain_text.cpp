// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/plain_text.h"

#include <algorithm>
#include <limits>

#include "platform/text.h"

namespace quorlvox::sentences {
namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A cut at a space this far back or less keeps whole words; a longer word is cut through.
constexpr std::size_t kMaxWordCharacters = 40;

bool isClauseEnd(char c) {
  return c == ',' || c == ';' || c == ':' || c == '.' || c == '!' || c == '?';
}

// Where a clause ends in `text` (the position after its mark), searching the second half;
// npos when none does.
std::size_t lastClauseEnd(const std::string& text) {
  for (std::size_t i = text.size(); i-- > text.size() / 2;) {
    if (text[i] != ' ' || i == 0) continue;
    if (isClauseEnd(text[i - 1])) return i - 1;
    if (text[i - 1] == '-' && i >= 2 && text[i - 2] == ' ') return i - 2;
  }
  return std::string::npos;
}

}  // namespace

std::size_t maxSpokenCharacters(int rate) {
  const double characters = kMaxSpeechSeconds * std::max(rate, 1) / 60 * kCharactersPerWord;
  return static_cast<std::size_t>(characters);
}

std::string spokenText(std::string_view text, std::size_t maxCharacters) {
  std::string out;
  std::size_t characters = 0;
  bool pendingSpace = false;  // blanks seen since the last character kept
  bool cut = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    // C1 controls and direction overrides too: they would reorder or hide what is shown.
    if (const std::size_t control = byte == ' ' ? 1 : quorl::platform::controlLength(text, at)) {
      pendingSpace = !out.empty();
      at += control - 1;
      continue;
    }
    if (!isContinuationByte(byte)) {
      const std::size_t needed = pendingSpace ? 2 : 1;
      if (characters + needed > maxCharacters) {
        cut = true;
        // The next word's start tells whether the text ends at a word boundary.
        if (pendingSpace) out += ' ';
        break;
      }
      characters += needed;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  if (cut) {
    if (const std::size_t clause = lastClauseEnd(out); clause != std::string::npos) {
      out.resize(clause);
    } else if (const std::size_t space = out.rfind(' ');
               space != std::string::npos && out.size() - space <= kMaxWordCharacters * 4) {
      out.resize(space);
    }
    while (!out.empty() && (out.back() == ' ' || isClauseEnd(out.back()) || out.back() == '-')) {
      out.pop_back();
    }
    out += kCutEnding;
  }
  return out;
}

std::string oneLine(std::string_view text) {
  return spokenText(text, std::numeric_limits<std::size_t>::max());
}

std::string withoutNoncharacters(std::string text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0xEF) continue;
    const char32_t point = quorl::platform::noncharacterAt(std::string_view(text).substr(i));
    if (point == 0) continue;
    text.replace(i, point <= 0xFFFF ? 3 : 4, kReplacement);
    i += kReplacement.size() - 1;
  }
  return text;
}

}  // namespace quorlvox::sentences
