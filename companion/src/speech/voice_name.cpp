// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/voice_name.h"

#include <climits>
#include <string>

#include "platform/text.h"

namespace quorlvox::speech {

using quorl::platform::quoted;

// Checks the length first, by one of two bounds, and then the characters, for a path as for a
// name. The first problem found is the one returned.
sys::Problem voiceNameProblem(std::string_view name) {
  const auto plus = name.find('+');
  // The bytes after the first '+': "en+f3" has 2, and a name without a '+' has 0.
  const std::size_t variant = plus == std::string_view::npos ? 0 : name.size() - plus - 1;
  // A voice file (flite's) is a path, bounded as the system bounds one.
  if (name.ends_with(".flitevox")) {
    // PATH_MAX counts the closing null byte, so the longest path has one byte less.
    if (name.size() >= PATH_MAX) {
      return "expected the path of a voice file of at most " + std::to_string(PATH_MAX - 1) +
             " bytes, not one of " + std::to_string(name.size());
    }
  } else if (name.size() > kMaxVoiceNameBytes || variant > kMaxVoiceVariantBytes) {
    return "expected a voice name of at most " + std::to_string(kMaxVoiceNameBytes) +
           " bytes, at most " + std::to_string(kMaxVoiceVariantBytes) +
           " of them after a '+' (such as en-us or en+f3), not " + quoted(name) +
           " (espeak-ng --voices and espeak-ng --voices=variant list them)";
  }
  // The name passes only when it comes back unchanged, with its own length as the limit so that
  // length alone cannot alter it.
  if (quorl::platform::shownText(name, name.size()) != name) {
    return "expected a voice name without control characters, in UTF-8, not " + quoted(name);
  }
  return std::nullopt;
}

}  // namespace quorlvox::speech
