#include "sentences/long_text.h"

#include "system/shown_text.h"

namespace quorlvox {
namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A cut at a space this far back or less keeps whole words; a longer word is cut through.
constexpr std::size_t kMaxWordCharacters = 40;

}  // namespace

std::string spokenText(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  bool pendingSpace = false;  // blanks seen since the last character kept
  bool cut = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    // C1 controls and direction overrides too: they would reorder or hide what is shown.
    if (const std::size_t control = byte == ' ' ? 1 : controlLength(text, at)) {
      pendingSpace = !out.empty();
      at += control - 1;
      continue;
    }
    if (!isContinuationByte(byte)) {
      const std::size_t needed = pendingSpace ? 2 : 1;
      if (characters + needed > kMaxSpokenCharacters) {
        cut = true;
        break;
      }
      characters += needed;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  if (cut) {
    // Back to the last space, unless that would drop a whole long word's worth of text.
    const std::size_t space = out.rfind(' ');
    if (space != std::string::npos && out.size() - space <= kMaxWordCharacters * 4) {
      out.resize(space);
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == '.' ||
                            out.back() == ';' || out.back() == ':')) {
      out.pop_back();
    }
    out += kCutEnding;
  }
  return out;
}

}  // namespace quorlvox
