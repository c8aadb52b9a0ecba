// SPDX-License-Identifier: GPL-3.0-or-later
// A coding agent's final message for the ear: its gist, the one sentence that carries the
// outcome (said after "Claude is done" when the settings ask for it), and the whole message as
// it is read out on request. Local and pure: no network, no model, the message alone.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::sentences {

// The sentence of a final message (Markdown, as the agents write it) that tells what came of
// the turn: the first point under a summary heading ("## Summary", "**Changes**", "Here's
// what I changed:"); else the first sentence with an outcome word (fixed, added, passed,
// failed, blocked, need, could not, ...); else the first sentence that is more than an
// opener ("Done!", "Great question!", "I'll ...", "Let me ...", "Here is ...", "Sure").
// Said for the ear (earText), without Markdown's marks, cut at a word when longer than
// about `maxChars` characters. Empty when the message is mostly code or holds no words.
std::string gistOf(std::string_view message, std::size_t maxChars = 160);

// The whole message as it is read out (quorlvox --read-last): headings, points and
// paragraphs as sentences, for the ear (earText), without Markdown's marks; code blocks
// and tables left out. Empty when nothing is left to read.
std::string readableMessage(std::string_view message);

}  // namespace quorlvox::sentences
