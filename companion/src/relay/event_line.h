// SPDX-License-Identifier: GPL-3.0-or-later
// What crosses between a relay on another machine and the desktop's quorlvox: one event
// record's JSON text per line, on a Unix socket.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorlvox {

// The longest line taken, line feed not counted; longer ones are dropped on both sides.
inline constexpr std::size_t kMaxEventLineBytes = 1 << 20;

// The desktop's quorlvox writes this to every connection it accepts, and a relay hands
// in events only once it has read it: a forwarded socket (ssh -R) accepts at once even
// when nothing listens at its far end, and what is written into it then is lost.
inline constexpr std::string_view kGreeting = "quorlvox events 1\n";

// $XDG_RUNTIME_DIR/quorlvox; none when XDG_RUNTIME_DIR is unset or not absolute.
std::optional<std::string> runtimeFolder();

// The socket on which the desktop's quorlvox takes event lines:
// $XDG_RUNTIME_DIR/quorlvox/events.sock; none without a runtime folder.
std::optional<std::string> eventSocketPath();

// The line that carries one event's JSON text, its line feed included. A line feed in
// the text (JSON allows one only between tokens) becomes a space, so that the record
// stays one line. None when the line would be longer than kMaxEventLineBytes.
std::optional<std::string> eventLine(std::string_view json);

// True when the text is a JSON object with a string "kind": an event record (perhaps
// one of a kind that says nothing).
bool isEventRecord(simdjson::dom::parser& parser, std::string_view text);

}  // namespace quorlvox
