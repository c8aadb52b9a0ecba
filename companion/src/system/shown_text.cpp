#include "system/shown_text.h"

namespace quorlvox::sys {
namespace {

// The length of the valid UTF-8 character at `at`; 0 when the bytes there are none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char first = byte(0);
  if (first < 0x80) return 1;
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (first >= 0xC2 && first <= 0xDF) return continuation(1) ? 2 : 0;
  if (first >= 0xE0 && first <= 0xEF) {
    const unsigned char second = byte(1);
    if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F)) return 0;
    return continuation(1) && continuation(2) ? 3 : 0;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    const unsigned char second = byte(1);
    if ((first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F)) return 0;
    return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::size_t controlLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char first = byte(0);
  if (at >= text.size()) return 0;
  if (first < 0x20 || first == 0x7f) return 1;
  if (first == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
  if (first == 0xE2 && byte(1) == 0x80 &&
      (byte(2) == 0x8B || byte(2) == 0x8E || byte(2) == 0x8F ||
       (byte(2) >= 0xA8 && byte(2) <= 0xA9) || (byte(2) >= 0xAA && byte(2) <= 0xAE))) {
    return 3;
  }
  if (first == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
  return 0;
}

std::string shownText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (out.size() >= maxBytes) return out + "...";
    if (const std::size_t control = controlLength(text, at)) {
      out += '?';
      at += control;
    } else if (const std::size_t length = utf8Length(text, at)) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += '?';
      at += 1;
    }
  }
  return out;
}

}  // namespace quorlvox::sys
