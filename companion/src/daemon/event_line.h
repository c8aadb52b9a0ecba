// SPDX-License-Identifier: GPL-3.0-or-later
// What crosses between a relay on another machine and the desktop's quorlvox: one event
// record's JSON text per line, on a Unix socket, and the desktop's answers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace simdjson::dom {
class parser;
}  // namespace simdjson::dom

namespace quorlvox::daemon {

// The longest event record taken, line feed not counted; longer ones are dropped on both
// sides.
inline constexpr std::size_t kMaxEventLineBytes = 1 << 20;
// The longest line on the socket: a record and the relay's header before it.
inline constexpr std::size_t kMaxRelayLineBytes = kMaxEventLineBytes + 4096;

// The desktop's quorlvox writes this to every connection it accepts, and a relay hands
// in events only once it has read it: a forwarded socket (ssh -R) accepts at once even
// when nothing listens at its far end, and what is written into it then is lost.
inline constexpr std::string_view kGreeting = "quorlvox events 1\n";
// The line that follows the greeting from a desktop that takes headed lines and answers
// each batch it has taken with takenLine(): a relay keeps every line until it is told
// that it was taken. A relay of the first kind stops reading after kGreeting.
inline constexpr std::string_view kGreetingWithAnswers = "quorlvox events 2\n";

// Where an event came from, as the relay on that machine saw it.
struct EventOrigin {
  std::string host;     // the relay's host name; empty when unknown
  std::string project;  // the project the relay found for the event's folder; may be empty
};

// This machine's host name (gethostname); empty when unknown.
std::string thisHostName();

// The socket on which the desktop's quorlvox takes event lines:
// $XDG_RUNTIME_DIR/quorlvox/events.sock; none without a runtime folder.
std::optional<std::string> eventSocketPath();

// The line that carries one event's JSON text, its line feed included. A line feed in
// the text (JSON allows one only between tokens) becomes a space, so that the record
// stays one line. None when the line would be longer than kMaxEventLineBytes.
std::optional<std::string> eventLine(std::string_view json);

// A new name for one event, told with it in its header: random, so that the names of
// the relays of several machines do not meet. 16 hexadecimal digits.
std::string newEventId();

// The line for a desktop that greets with kGreetingWithAnswers: a JSON header object
// {"host","id","project"} (compact, so it holds no raw tab), a tab, then the event line.
// A desktop takes an event of a given id once: a relay hands on again, after a
// restart or a lost connection, what the desktop may have taken without saying so.
std::string headedLine(const EventOrigin& origin, std::string_view id, std::string_view eventLine);

// A line as taken off the socket: the record and, for a headed line, its origin and its
// event's id (empty when the header has none). A line whose text before its first tab is
// no JSON object, or which has no tab, is a plain record, as relays of the first kind
// write them.
struct ReceivedLine {
  std::string_view record;
  std::optional<EventOrigin> origin;
  std::string id;
};
ReceivedLine receivedLine(simdjson::dom::parser& parser, std::string_view line);

// True for a line (without its line feed) of spaces, tabs and carriage returns only:
// the desktop takes no such line and does not count it among those it took.
bool isBlankLine(std::string_view line);

// What a line is on a desktop that greets only with kGreeting: the event line, with
// the header of a headed line left out.
std::string_view plainLine(std::string_view line);

// The desktop's answer: `count` lines of this connection, counted from its start, were
// taken. "taken 3\n".
std::string takenLine(unsigned long long count);

// The count of an answer line (without its line feed); none for any other line.
std::optional<unsigned long long> takenCount(std::string_view line);

// True when the text is a JSON object with a string "kind": an event record (perhaps
// one of a kind that says nothing).
bool isEventRecord(simdjson::dom::parser& parser, std::string_view text);

}  // namespace quorlvox::daemon
