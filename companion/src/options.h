// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of quorlvox.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlvox {

namespace config {
struct SettingRow;
}  // namespace config

// A setting that the command line gives, found usable: the row it sets, the value (a
// folder made absolute), and where it came from, for a message ("--voice").
struct GivenSetting {
  const config::SettingRow* row;
  std::string value;
  const char* from;
};

enum class Mode {
  kRun,      // own the bus name and speak events
  kCheck,    // --check: walk the chain from quorl to the sound, one line per link
  kHelp,     // --help
  kVersion,  // --version
  // Calls to the running quorlvox's control object:
  kMute,    // --mute [MINUTES]
  kUnmute,  // --unmute
  kSkip,    // --skip
  kReadLast,  // --read-last [PROJECT]: read out an agent's last final message
  kQuit,    // --quit
  kReload,  // --reload: read the settings file again
  kStatus,  // --status
  kRecap,   // --recap: say, and print, what was held or said since the last recap
  kRelay,   // --relay SOCKET: hand every event to the desktop's quorlvox through SOCKET
};

struct Options {
  Mode mode = Mode::kRun;
  // The settings the command line gives, over the settings file's, in the order of the
  // settings' table: --engine, --voice, --wav DIR (or QUORLVOX_WAV_DIR), each at most once.
  std::vector<GivenSetting> settings;
  bool pace = false;              // with --wav: each utterance lasts as it sounds
  std::optional<long> quitAfter;  // exit once this many events have arrived and ended
  bool verbose = false;           // utterances on stdout, problems on stderr
  bool chatty = false;            // also speak prompt submissions and tool starts
  long muteMinutes = 0;           // --mute MINUTES, 0 to kMaxMuteMinutes; 0: until --unmute
  std::string readProject;        // --read-last PROJECT; empty: the newest of any project
  // With --relay: the socket that leads to the desktop's quorlvox.
  std::optional<std::string> relaySocket;
};

inline constexpr const char* kUsageText =
    "usage: quorlvox [--engine espeak-ng|flite|speech-dispatcher] [--voice NAME]\n"
    "                [--wav DIR [--pace]] [--quit-after N] [--chatty] [--verbose]\n"
    "       quorlvox --check [--engine ...] [--voice NAME] [--wav DIR]\n"
    "       quorlvox --mute [MINUTES] | --unmute | --skip | --reload | --quit | --status\n"
    "       quorlvox --read-last [PROJECT]\n"
    "       quorlvox --recap\n"
    "       quorlvox --relay SOCKET [--verbose]\n"
    "       quorlvox --help | --version\n";

// The environment variable that gives --wav when the command line does not (for a
// quorlvox that quorl starts from its desktop entry).
inline constexpr const char* kWavDirVariable = "QUORLVOX_WAV_DIR";

// Reads the command line, then QUORLVOX_WAV_DIR. A setting's value goes through the
// setter that its row in the settings file has (a relative --wav folder is taken from the
// working folder). Prints the reason (and, for an unknown option or one without its value,
// the usage) on stderr and returns none when the command line is unusable.
std::optional<Options> parseOptions(int argc, char** argv);

}  // namespace quorlvox
