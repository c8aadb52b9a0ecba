// SPDX-License-Identifier: GPL-3.0-or-later
// The settings: how quorlvox speaks, what it speaks and when it keeps quiet. They come
// from the settings file, $XDG_CONFIG_HOME/quorlvox/quorlvox.conf (an INI file; every key
// has a default, so the file and each of its lines are optional), with the command line's
// over them. settings/setting_table.cpp holds one row for each.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ear/pronunciation.h"
#include "presence/presence_policy.h"
#include "sentences/sentence_rules.h"
#include "sentences/utterance_of.h"
#include "speech/engine.h"

namespace quorlvox {
struct Options;
}  // namespace quorlvox

namespace quorlvox::config {

// A stretch of the day, in minutes after midnight, from `from` up to `to`; it runs past
// midnight when `to` comes before `from` ("22:00-07:00").
struct QuietHours {
  int from = 0;
  int to = 0;
  bool operator==(const QuietHours&) const = default;
};

// The defaults here are those that the rows of settings/setting_table.cpp write (a test
// holds the two equal), and those the example file quorlvox.conf shows.
struct Settings {
  using Engine = quorlvox::speech::Engine;
  enum class DesktopNotifications {
    kOff,
    kPermissionRequests,  // only when Claude asks for permission
    kAll,                 // for every sentence said
  };

  Engine engine = Engine::kAuto;  // kAuto: the voice picks it (see speakerFor)
  std::string voice;  // a voice or language ("kal16", "en-us", "de"); empty: the default
  int rate = 175;     // words per minute, 80 to 450
  int pitch = 50;     // 0 to 100
  int volume = 100;   // percent of the engine's normal volume, 0 to 200
  // Where each sentence is written as a WAV file instead of being played (a machine with
  // no sound device); empty: played.
  std::string wavFolder;
  // [pronounce]: the user's words and how to say them, over quorlvox's own table.
  sentences::OwnWords pronounce;
  sentences::SentenceRules sentences;
  std::vector<QuietHours> quietHours;  // when sentences are logged but not said
  // A permission request cuts in on a routine sentence being said, not only on those
  // waiting.
  bool permissionCutsIn = false;
  DesktopNotifications notifications = DesktopNotifications::kOff;
  presence::Policy presence;  // when the person would not be helped by a sentence

  bool operator==(const Settings&) const = default;
};

// Settings, and one message for each value that could not be used, such as
// "/home/me/.config/quorlvox/quorlvox.conf:7: [voice] rate: expected a whole number from 80
// to 450, not "fast"; using 175". The caller reports the messages.
struct LoadedSettings {
  Settings settings;
  std::vector<std::string> problems;
};

// The settings file's path: $XDG_CONFIG_HOME (when absolute) or ~/.config, then
// quorlvox/quorlvox.conf. None when neither variable gives a folder.
std::optional<std::string> settingsFilePath();

// Reads the settings file at `path`. A missing file gives the defaults and no message; a
// file that cannot be read gives the defaults and a message; a bad line gives a message
// and leaves its key as it was. Never fails.
LoadedSettings loadSettings(const std::string& path);

// What of the settings an utterance takes (sentences/utterance_of.h): the voice, whether
// the engine and voice they choose speak English, and the user's own words.
sentences::Speaking speakingOf(const Settings& settings);

// Whether the minute of the day (0 to 1439) falls in the quiet hours.
bool isQuietAt(const Settings& settings, int minuteOfDay);

// Whether the moment, taken in the local time zone, falls in the quiet hours.
bool isQuietAt(const Settings& settings, std::time_t when);

// Whether a sentence gets a desktop notification besides being said.
bool wantsDesktopNotification(const Settings& settings, bool permissionRequest);

// The settings file's settings with the command line's over them: each setting it gives
// (--engine, --voice, --wav or QUORLVOX_WAV_DIR) through the setter of its row, then
// --chatty (which also speaks prompt submissions and tool starts). A value that the file's
// other settings refuse (--voice de where the file chose engine = flite) leaves the file's,
// with a message such as "--voice: flite has no voice 'de' (...); using the engine's
// default".
LoadedSettings settingsInForce(const Settings& file, const Options& options);

// The fix of a line of the settings file that cannot be used, and of a command-line value
// that the file's settings go against.
inline constexpr const char* kBadLineFix = "correct that line";
inline constexpr const char* kAgainstOptionFix =
    "change that option, or the setting of the file that it goes against";

// Reads the settings file ($XDG_CONFIG_HOME/quorlvox/quorlvox.conf), reports each problem
// with it and with the command line's settings over it (to the journal, and to standard
// error on a terminal or with --verbose) and returns the settings in force, with each
// problem followed by its fix (". Fix: correct that line"). Without a folder for the file,
// the defaults with the command line's over them.
LoadedSettings readSettingsInForce(const Options& options);

}  // namespace quorlvox::config
