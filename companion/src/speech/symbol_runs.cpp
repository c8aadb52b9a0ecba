// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/symbol_runs.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"

namespace quorlvox::speech {

using quorl::platform::Character;
using quorl::platform::characterAt;
namespace {

// A run of 3 stays whole, and a run of 4 shrinks to a single character, not to 3.
constexpr std::size_t kMaxRepeats = 3;
constexpr std::size_t kMaxSigns = 3;
// A word of 12 digits is still kept; one of 13 goes.
constexpr std::size_t kMaxHexDigits = 12;

// Punctuation such as the ideographic full stop (U+3002) lies outside these ranges, so it ends a
// run.
bool isCjk(std::uint32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) ||  // kana
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||  // Han
         (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Blanks, control characters and DEL are no signs, nor are bytes from 0x80 up, which belong to
// longer UTF-8 characters.
bool isSign(char c) {
  return static_cast<unsigned char>(c) < 0x80 && c > ' ' && c != 0x7F && !isAsciiAlnum(c);
}

}  // namespace

// Goes through the text once, taking either a whole ASCII word or a run of one repeated character
// at each step. `signs` and `inCjk` carry over from run to run, which bounds a row of different
// characters too.
std::string boundedRuns(std::string_view text, bool readsCjk) {
  std::string out;
  out.reserve(text.size());
  std::size_t signs = 0;  // ASCII signs kept in a row
  bool inCjk = false;     // the character before was Chinese, Japanese or Korean
  for (std::size_t at = 0; at < text.size();) {
    // An ASCII word of letters and digits is judged whole: a long number or hash goes.
    if (isAsciiAlnum(text[at])) {
      std::size_t end = at;
      while (end < text.size() && isAsciiAlnum(text[end])) ++end;
      const std::string_view word = text.substr(at, end - at);
      // The test c <= '9' finds a decimal digit only because all_of has already shown the word to
      // be hexadecimal: the letters come after '9' in ASCII.
      const bool number = word.size() > kMaxHexDigits &&
                          std::all_of(word.begin(), word.end(), isHex) &&
                          std::any_of(word.begin(), word.end(), [](char c) { return c <= '9'; });
      if (!number) out += word;
      at = end;
      signs = 0;
      inCjk = false;
      continue;
    }
    const Character read = characterAt(text, at);
    const std::size_t length = read.length;
    const std::string_view character = text.substr(at, length);
    // At the end of the text substr() gives an empty view, which equals no character and ends the
    // count.
    std::size_t run = 1;
    while (text.substr(at + run * length, length) == character) ++run;
    at += run * length;
    // Blanks keep their number however many there are.
    std::size_t keep = character == " " || run <= kMaxRepeats ? run : 1;
    const bool cjk = isCjk(read.code) && !readsCjk;
    // Replaces the repeat rule: four different characters in a row are four runs, kept 1, 0, 0 and
    // 0 times.
    if (cjk) keep = inCjk ? 0 : 1;
    inCjk = cjk;
    if (length == 1 && isSign(character[0])) {
      // Takes what is left of the 3 places: in "%$#@" the first three signs bring `signs` to 3,
      // and "@" is kept 0 times.
      keep = std::min(keep, kMaxSigns - std::min(signs, kMaxSigns));
      signs += keep;
    } else {
      // A blank is enough to start the count again, so "% % %" loses nothing.
      signs = 0;
    }
    for (std::size_t i = 0; i < keep; ++i) out += character;
  }
  return out;
}

// Compares beginnings, so a name that goes on after the language, such as "zh-yue", counts too. An
// empty name matches none.
bool readsCjk(std::string_view voice) {
  for (std::string_view language : {"cmn", "yue", "hak", "zh", "ja", "ko"}) {
    if (voice.starts_with(language)) return true;
  }
  return false;
}

}  // namespace quorlvox::speech
