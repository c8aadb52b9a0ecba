// SPDX-License-Identifier: GPL-3.0-or-later
// English as quorlvox speaks it by default: flite, and espeak-ng's English for a text
// flite cannot say (it is silent on emoji, currency signs and other scripts, and drops
// letters with accents), so that such a text is heard rather than logged as spoken in
// silence.
#pragma once

#include <memory>
#include <string_view>

#include "speech/sample_engine.h"

namespace quorlvox::speech {

// Whether flite can say the text: every character is ASCII or a typographic sign that
// flite passes over as it should (quotes, dashes, an ellipsis, a bullet, a no-break
// space). `text` is valid UTF-8.
bool fliteCanSay(std::string_view text);

// Speaks with `flite` each text it can say, and the others with espeak-ng's English,
// loaded the first time one comes. An espeak-ng that cannot load is reported with that
// text, and flite says it as best it can.
std::unique_ptr<SampleEngine> makeEnglishEngine(std::unique_ptr<SampleEngine> flite);

}  // namespace quorlvox::speech
