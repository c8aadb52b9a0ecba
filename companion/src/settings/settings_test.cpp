// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "settings/setting_table.h"
#include "support/temp_folder.h"

namespace quorlvox::config {
namespace {

// The rules a settings file leaves as they were.
sentences::SentenceRules defaultRules() { return {}; }

namespace fs = std::filesystem;

// Googletest builds a new fixture for each test, so each gets its own TempFolder. SetUp only works
// out the path and creates no file there, which the test of the missing file relies on.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path;
    path_ = (folder_ / "quorlvox.conf").string();
  }

  LoadedSettings load(const std::string& text) {
    // Binary mode writes the CR LF, NUL and byte order mark cases exactly as given, and truncating
    // keeps one case's text out of the next. The unnamed stream is destroyed at the end of this
    // statement, so the text is flushed and the file closed before loadSettings opens it.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    return loadSettings(path_);
  }

  quorl::testing::TempFolder temp_;
  fs::path folder_;
  std::string path_;
};

std::string problemsOf(const LoadedSettings& loaded) {
  std::string all;
  // Each message ends in a newline, so a single comparison checks the number of messages, their
  // order and their words; "" means that there were none.
  for (const std::string& problem : loaded.problems) all += problem + "\n";
  return all;
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsQuietly) {
  // Nothing has been written to the path yet, so the open fails with ENOENT, the one failure that
  // gives no message.
  LoadedSettings loaded = loadSettings(path_);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(problemsOf(loaded), "");
}

// The example file as the table writes it, after `header` (the file's opening comments):
// each section, then each row's description as comment lines and "key = default".
std::string exampleText(const std::string& header) {
  std::string text = header;
  std::string section;
  for (const SettingRow& row : settingTable()) {
    // The header is written when the section changes, so the rows of a section have to stand
    // together in the table; a row placed elsewhere would write its header a second time.
    if (row.section != section) {
      // A blank line goes before each section but the first, which follows the file's own opening
      // comments directly.
      text += (section.empty() ? "[" : "\n[") + std::string(row.section) + "]\n";
      section = row.section;
    }
    std::istringstream description(row.description);
    for (std::string line; std::getline(description, line);) {
      // An empty line of the description becomes a bare "#", without a trailing space. The
      // comparison with the example file is exact, so such a space would count as a difference.
      text += line.empty() ? "#\n" : "# " + line + "\n";
    }
    // A section of the user's own keys has none of its own.
    if (row.key.empty()) continue;
    // A key with an empty default is written "key =", again with no space at the end. A default of
    // several lines already holds its newlines and indents, so it goes in as it is.
    text +=
        std::string(row.key) + (row.defaultValue.empty() ? " =" : " = ") + row.defaultValue + "\n";
  }
  return text;
}

std::string exampleFile() {
  // The build supplies the path. If the file cannot be opened the text is empty, and the test
  // below stops at its ASSERT with the path in the message.
  std::ifstream example(QUORLVOX_EXAMPLE_SETTINGS, std::ios::binary);
  std::stringstream text;
  text << example.rdbuf();
  return text.str();
}

// A row without its entry in quorlvox.conf, or with another description or default there,
// shows here as a difference between the two texts.
TEST(SettingTable, TheExampleFileIsWhatTheTableWrites) {
  const std::string file = exampleFile();
  // Finds the first "[" at the start of a line, so a bracket inside the opening comments ("# see
  // [voice]") is not taken for a section.
  const std::size_t firstSection = file.find("\n[");
  // Without this stop, npos + 1 would wrap to 0 and the file would be compared with an example
  // that has no header, hiding the real cause.
  ASSERT_NE(firstSection, std::string::npos) << QUORLVOX_EXAMPLE_SETTINGS;
  // The + 1 keeps the newline before the first section in the header; exampleText then begins with
  // "[" itself. The opening comments are thus taken from the file and only the rest is checked
  // against the table.
  EXPECT_EQ(file, exampleText(file.substr(0, firstSection + 1)));
}

// Settings{} holds what the rows' defaults give, read through the settings file.
TEST_F(SettingsFile, TheTablesDefaultsAreThoseOfSettings) {
  // The defaults take the same way as a user's file, through inih and each row's setter, so a
  // default that its own setter refuses shows up as a problem here.
  const LoadedSettings loaded = load(exampleText(""));
  EXPECT_EQ(problemsOf(loaded), "");
  for (const SettingRow& row : settingTable()) {
    // Compared row by row first, so that a failure names the section and key.
    EXPECT_EQ(row.show(loaded.settings), row.show(Settings{})) << row.section << " " << row.key;
  }
  // Whole settings are compared as well, which catches a member that differs although no row's
  // `show` gives it away.
  EXPECT_TRUE(loaded.settings == Settings{}) << "a member that no row shows differs";
}

// Each key set away from its default, through the file.
TEST_F(SettingsFile, EveryKeyIsRead) {
  using Check = std::function<bool(const Settings&)>;
  struct Case {
    std::string lines;
    // Gets the settings after the whole text has been read, so a case can also show what several
    // lines do together.
    Check check;
  };
  const Case cases[] = {
      {"[voice]\nengine = speechd", [](auto& s) { return s.engine == Settings::Engine::kSpeechd; }},
      {"[voice]\nvoice = en-gb", [](auto& s) { return s.voice == "en-gb"; }},
      {"[voice]\nrate = 260", [](auto& s) { return s.rate == 260; }},
      {"[voice]\npitch = 0", [](auto& s) { return s.pitch == 0; }},
      {"[voice]\nvolume = 200", [](auto& s) { return s.volume == 200; }},
      {"[voice]\nwav_folder = /srv/quorlvox wav",
       [](auto& s) { return s.wavFolder == "/srv/quorlvox wav"; }},
      {"[voice]\nwav_folder = ~/wav",
       [](auto& s) { return s.wavFolder == std::string(getenv("HOME")) + "/wav"; }},
      {"[voice]\nwav_folder = /tmp\nwav_folder =", [](auto& s) { return s.wavFolder.empty(); }},
      {"[speak]\nkinds = command",
       [](auto& s) {
         return !s.sentences.speakSay && s.sentences.speakCommand && !s.sentences.speakClaude;
       }},
      {"[speak]\nkinds =",
       [](auto& s) {
         // An empty value is a valid list with no items: it turns off the three kinds and gives no
         // message.
         return !s.sentences.speakSay && !s.sentences.speakCommand && !s.sentences.speakClaude;
       }},
      {"[speak]\nquiet_hours = 22:00-07:30, 12:00 - 13:00",
       [](auto& s) {
         // Spaces around the dash are allowed. The spans become minutes: 22:00-07:30 is {1320,
         // 450} and 12:00 - 13:00 is {720, 780}, in the order of the file.
         return s.quietHours == std::vector<QuietHours>{{22 * 60, 7 * 60 + 30}, {720, 780}};
       }},
      {"[command]\nmin_seconds = 2.5",
       [](auto& s) { return s.sentences.minCommandSeconds == 2.5; }},
      {"[command]\nmin_seconds = 0", [](auto& s) { return s.sentences.minCommandSeconds == 0; }},
      {"[command]\nnever = cargo watch,  npm   run  dev",
       [](auto& s) {
         // Each run of spaces inside an item shrinks to one, so "npm   run  dev" is kept as "npm
         // run dev".
         return s.sentences.neverCommands == std::vector<std::string>{"cargo watch", "npm run dev"};
       }},
      {"[command]\nnever =", [](auto& s) { return s.sentences.neverCommands.empty(); }},
      {"[claude]\nevents = stop, PermissionRequest, precompact",
       [](auto& s) {
         // Events are recognised in any letter case but kept in the agent's own spelling, so
         // "stop" is stored as "Stop" and "precompact" as "PreCompact".
         return s.sentences.agentEvents.at("claude") ==
                std::set<std::string>{"Stop", "PermissionRequest", "PreCompact"};
       }},
      {"[claude]\nsummary = yes", [](auto& s) { return s.sentences.summary; }},
      // Its old name is read too.
      {"[claude]\nfirst_sentence = yes", [](auto& s) { return s.sentences.summary; }},
      {"[claude]\nquestion_text = yes", [](auto& s) { return s.sentences.questionText; }},
      // Each agent's list is its own: Codex's leaves Claude's and Gemini's as they were.
      {"[codex]\nevents = stop, precompact",
       [](auto& s) {
         return s.sentences.agentEvents.at("codex") ==
                    std::set<std::string>{"Stop", "PreCompact"} &&
                s.sentences.agentEvents.at("claude") == defaultRules().agentEvents.at("claude") &&
                s.sentences.agentEvents.at("gemini") == defaultRules().agentEvents.at("gemini");
       }},
      {"[gemini]\nevents = AfterAgent, beforetool",
       [](auto& s) {
         return s.sentences.agentEvents.at("gemini") ==
                    std::set<std::string>{"AfterAgent", "BeforeTool"} &&
                s.sentences.agentEvents.at("codex") == defaultRules().agentEvents.at("codex");
       }},
      {"[claude]\nfirst_sentence = On", [](auto& s) { return s.sentences.summary; }},
      {"[notifications]\ndesktop = permission",
       [](auto& s) {
         return s.notifications == Settings::DesktopNotifications::kPermissionRequests;
       }},
      {"[notifications]\ndesktop = all",
       [](auto& s) { return s.notifications == Settings::DesktopNotifications::kAll; }},
      {"[presence]\nquiet_when_looking = Done, asks",
       [](auto& s) {
         return s.presence.quietWhenLooking ==
                std::set<presence::Concern>{presence::Concern::kDone, presence::Concern::kAsks};
       }},
      {"[presence]\nquiet_when_looking = none",
       [](auto& s) { return s.presence.quietWhenLooking.empty(); }},
      {"[presence]\nduring_calls = hold",
       [](auto& s) { return s.presence.duringCalls == presence::DuringCalls::kHold; }},
      {"[presence]\nfollow_dnd = no", [](auto& s) { return !s.presence.followDoNotDisturb; }},
      // The user's own keys, each under its words in lower case; the later of two wins.
      {"[Pronounce]\nwebshop = web shop\nData_Pipeline = pipeline\napi server = the A P I\n"
       "ETL = E T L\netl =  extract  transform load ",
       [](auto& s) {
         // Underscores count as spaces, so Data_Pipeline is kept as "data pipeline". "ETL" and
         // "etl" are one entry, which the second line replaces, and the spaces around and within
         // its value are tidied.
         return s.pronounce == sentences::OwnWords{{"webshop", "web shop"},
                                                   {"data pipeline", "pipeline"},
                                                   {"api server", "the A P I"},
                                                   {"etl", "extract transform load"}};
       }},
      // The file's own ways: case, spaces, comments, a list over indented lines, CR LF,
      // a byte order mark, the later of two lines.
      {"[Voice]\n  RATE=90 ; slow\n", [](auto& s) { return s.rate == 90; }},
      {"; comment\n# comment\n[voice]\n\nrate = 91\n", [](auto& s) { return s.rate == 91; }},
      {"[voice]\r\nrate = 92\r\n", [](auto& s) { return s.rate == 92; }},
      {"\xef\xbb\xbf[voice]\nrate = 93", [](auto& s) { return s.rate == 93; }},
      {"[voice]\nrate = 94\nrate = 95", [](auto& s) { return s.rate == 95; }},
      {"[command]\nnever = a,\n  b, c\n\tgit commit\n",
       [](auto& s) {
         // "a," gives one item, as the empty one after the comma is dropped; the line indented
         // with spaces adds "b" and "c", and the one indented with a tab adds "git commit".
         return s.sentences.neverCommands == std::vector<std::string>{"a", "b", "c", "git commit"};
       }},
      {"[voice]\nrate = 96\n[command]\nmin_seconds = 4\n[voice]\npitch = 7",
       [](auto& s) { return s.rate == 96 && s.pitch == 7 && s.sentences.minCommandSeconds == 4; }},
  };
  for (const Case& c : cases) {
    LoadedSettings loaded = load(c.lines);
    // A case has to be free of messages as well as set its value, so a setting that is taken but
    // complained about fails too. The lines are printed because the loop would not otherwise tell
    // which case failed.
    EXPECT_EQ(problemsOf(loaded), "") << c.lines;
    EXPECT_TRUE(c.check(loaded.settings)) << c.lines;
  }
}

// Each bad line gives one message: the file and line, what was expected, the value kept.
TEST_F(SettingsFile, BadLinesAreReportedAndKeepTheValueInForce) {
  struct Case {
    std::string lines;
    // The folder is a new one for each test, so the path is left out here and put in front by the
    // loop.
    std::string message;  // after "PATH:"
  };
  const Case cases[] = {
      {"[voice]\nrate = fast",
       "2: [voice] rate: expected a whole number from 80 to 450, not \"fast\"; using 175"},
      {"[voice]\nrate = 500",
       "2: [voice] rate: expected a whole number from 80 to 450, not \"500\"; using 175"},
      {"[voice]\nrate = 200\nrate = 20",
       "3: [voice] rate: expected a whole number from 80 to 450, not \"20\"; using 200"},
      {"[voice]\npitch = -1",
       "2: [voice] pitch: expected a whole number from 0 to 100, not \"-1\"; using 50"},
      {"[voice]\nvolume = 50%",
       "2: [voice] volume: expected a whole number from 0 to 200, not \"50%\"; using 100"},
      {"[voice]\nwav_folder = wav",
       "2: [voice] wav_folder: expected an absolute folder (/... or ~/...), not \"wav\"; using "
       "none (sentences are played)"},
      {"[speak]\nkinds = say, sya, claude",
       "2: [speak] kinds: not a kind: \"sya\" (expected say, command or claude); using say, "
       "claude"},
      {"[speak]\nquiet_hours = 22-7, 23:00-01:00, 25:00-01:00, 10:00-10:00",
       "2: [speak] quiet_hours: not a time span: \"22-7\" \"25:00-01:00\" \"10:00-10:00\" "
       "(expected HH:MM-HH:MM, such as 22:00-07:00); using 23:00-01:00"},
      {"[command]\nmin_seconds = ten",
       "2: [command] min_seconds: expected a number of seconds such as 10 or 2.5, not \"ten\"; "
       "using 0"},
      {"[command]\nmin_seconds = -3",
       "2: [command] min_seconds: expected a number of seconds such as 10 or 2.5, not \"-3\"; "
       "using 0"},
      {"[claude]\nevents = Stop, Bogus",
       "2: [claude] events: not a Claude Code event that quorlvox speaks: \"Bogus\" (expected "
       "Stop, StopFailure, Notification, PermissionRequest, Elicitation, PostToolUseFailure, "
       "SubagentStop, SessionStart, SessionEnd, UserPromptSubmit, PreToolUse, PostToolUse, "
       "PreCompact, ElicitationResult, TaskCompleted, TeammateIdle, PermissionDenied); "
       "using Stop"},
      {"[gemini]\nevents = AfterAgent, Stop",
       "2: [gemini] events: not a Gemini CLI event that quorlvox speaks: \"Stop\" (expected "
       "AfterAgent, Notification, SessionStart, SessionEnd, BeforeAgent, BeforeTool, AfterTool, "
       "PreCompress); using AfterAgent"},
      {"[claude]\nfirst_sentence = maybe",
       "2: [claude] first_sentence: expected yes or no, not \"maybe\"; using no"},
      {"[notifications]\ndesktop = loud",
       "2: [notifications] desktop: expected off, permission or all, not \"loud\"; using off"},
      {"[voice]\nspeed = 200",
       "2: [voice] unknown key \"speed\" (expected engine, voice, rate, pitch, volume, "
       "wav_folder); ignored"},
      {"[voice]\nrate = 100\n  120",
       "3: [voice] rate: takes one value, and an indented line goes on with the line before; "
       "using 100"},
      {"[voice]\njust words",
       "2: expected \"key = value\", a [section] or a comment, not \"just "
       "words\"; ignored"},
      {"rate = 100", "1: a key before the first [section]; ignored"},
      {"[pronounce]\netl =",
       "2: [pronounce] etl: expected what to say for it after \"=\" (such as \"web shop\"), at "
       "most 200 characters, not \"\"; it is said as before"},
      {"[pronounce]\none two three four five = 5",
       "2: [pronounce] one two three four five: expected a word or up to 4 words before \"=\", "
       "not \"one two three four five\"; ignored"},
      {"[sound]\nrate = 100",
       "1: unknown section [sound] (expected [voice], [pronounce], [speak], [command], [claude], [codex], "
       "[gemini], [notifications] or [presence]); its keys are ignored"},
      {"[presence]\nquiet_when_looking = command, lunch",
       "2: [presence] quiet_when_looking: not a kind of sentence: \"lunch\" (expected command, "
       "done, asks or none); using command"},
      {"[presence]\nduring_calls = mute",
       "2: [presence] during_calls: expected hold, tone or speak, not \"mute\"; using tone"},
      {"[voice\nrate = 100",
       "1: expected \"]\" to end the section's name in \"[voice\"; the keys "
       "below it are ignored"},
      {"[voice]\nvoice = " + std::string(300, 'x'),
       "2: longer than 198 characters, so ignored (a list can go on over indented lines)"},
      {"[voice]\nrate = \x01\x02",
       "2: [voice] rate: expected a whole number from 80 to 450, not "
       "\"??\"; using 175"},
  };
  for (const Case& c : cases) {
    LoadedSettings loaded = load(c.lines);
    EXPECT_EQ(problemsOf(loaded), path_ + ":" + c.message + "\n") << c.lines;
  }
}

TEST_F(SettingsFile, BadLinesLeaveTheOtherLinesAlone) {
  LoadedSettings loaded = load(
      "[voice]\nrate = fast\npitch = 60\n[sound]\nvolume = 1\n[voice]\nvolume = 150\n"
      "[speak]\nkinds = say, sya\n");
  // The three are the rate "fast", the unknown section [sound] and the kind "sya". The volume
  // under [sound] is dropped without a message of its own.
  EXPECT_EQ(loaded.problems.size(), 3u) << problemsOf(loaded);
  Settings expected;
  expected.pitch = 60;
  // 150 comes from the second [voice], which shows that a section may be opened again after an
  // unknown one and that the 1 under [sound] went nowhere.
  expected.volume = 150;
  // "say, sya" still counts as a list of one known kind: "say" stays on and the other two go off,
  // while the rate keeps its default because its only line was bad.
  expected.sentences.speakCommand = expected.sentences.speakClaude = false;
  EXPECT_EQ(loaded.settings, expected);
}

TEST_F(SettingsFile, UnreadableFilesGiveTheDefaults) {
  // A folder can be opened for reading, so this gets past open() and is refused by the check for a
  // regular file.
  fs::create_directory(path_);
  LoadedSettings loaded = loadSettings(path_);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(problemsOf(loaded), path_ + ": is not a file; using the defaults\n");
  // The folder has to make way, since load() writes a file at the same path.
  fs::remove(path_);

  // 8 + 70 * 1024 = 71688 bytes, over the limit of 65536. The size is checked before a line is
  // parsed, so the overlong second line adds no message.
  loaded = load("[voice]\n" + std::string(70 * 1024, ';'));
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(problemsOf(loaded), path_ + ": is larger than 64 KiB; using the defaults\n");

  // A file of junk: one message a line, never a crash.
  loaded = load(std::string("\0\xff[\n=\n[]]\n\x80=\x80\n", 14));
  // The length of 14 passed with the junk keeps its leading NUL; taken as a plain C string it
  // would be empty and test nothing.
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_FALSE(loaded.problems.empty());
}

TEST(Settings, QuietHours) {
  Settings settings;
  // One span runs past midnight and one lies within the day, so both branches of isQuietAt are
  // used.
  settings.quietHours = {{22 * 60, 7 * 60 + 30}, {12 * 60, 13 * 60}};
  struct Case {
    int minute;
    bool quiet;
  };
  // The minutes lie on both sides of each edge: a span includes its start (12:00 is quiet) and
  // leaves out its end (13:00 is not).
  const Case cases[] = {
      {0, true},       {7 * 60 + 29, true},  {7 * 60 + 30, false}, {11 * 60 + 59, false},
      {12 * 60, true}, {12 * 60 + 59, true}, {13 * 60, false},     {21 * 60 + 59, false},
      {22 * 60, true}, {1439, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isQuietAt(settings, c.minute), c.quiet) << c.minute;
  // With no spans, no minute is quiet.
  EXPECT_FALSE(isQuietAt(Settings{}, 600));
  // 24 * 60 is 1440, one past the last minute of the day, so this span covers the whole day
  // without wrapping.
  settings.quietHours = {{0, 24 * 60}};
  EXPECT_TRUE(isQuietAt(settings, 0));
  EXPECT_TRUE(isQuietAt(settings, 1439));
  // With the whole day quiet, the answer does not depend on when or in which time zone the test
  // runs.
  EXPECT_TRUE(isQuietAt(settings, std::time(nullptr)));
}

TEST(Settings, DesktopNotifications) {
  Settings settings;
  // The default is off, and then even a permission request gets no notification.
  EXPECT_FALSE(wantsDesktopNotification(settings, true));
  settings.notifications = Settings::DesktopNotifications::kPermissionRequests;
  EXPECT_TRUE(wantsDesktopNotification(settings, true));
  EXPECT_FALSE(wantsDesktopNotification(settings, false));
  settings.notifications = Settings::DesktopNotifications::kAll;
  EXPECT_TRUE(wantsDesktopNotification(settings, false));
}

TEST(Settings, FilePathFromTheEnvironment) {
  struct Case {
    const char* config;  // nullptr: unset
    const char* home;
    // A relative or empty XDG_CONFIG_HOME counts as unset and HOME is used instead; with HOME
    // unset or empty as well, there is no path.
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/cfg", "/home/me", "/cfg/quorlvox/quorlvox.conf"},
      {nullptr, "/home/me", "/home/me/.config/quorlvox/quorlvox.conf"},
      {"relative", "/home/me", "/home/me/.config/quorlvox/quorlvox.conf"},
      {"", "/home/me", "/home/me/.config/quorlvox/quorlvox.conf"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  // Copies are kept rather than the pointers from getenv, which setenv and unsetenv may leave
  // invalid. They are put back at the end, because the environment is shared with the other tests
  // in this process.
  std::optional<std::string> config, home;
  if (const char* value = getenv("XDG_CONFIG_HOME")) config = value;
  if (const char* value = getenv("HOME")) home = value;
  auto set = [](const char* name, const char* value) {
    // The 1 makes setenv replace a value that is already there; without it the first case's value
    // would stay for the later ones.
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  for (const Case& c : cases) {
    set("XDG_CONFIG_HOME", c.config);
    set("HOME", c.home);
    // EXPECT rather than ASSERT matters here: an ASSERT that failed would leave the test before
    // the environment is restored.
    EXPECT_EQ(settingsFilePath(), c.path) << (c.config ? c.config : "(unset)");
  }
  set("XDG_CONFIG_HOME", config ? config->c_str() : nullptr);
  set("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
}  // namespace quorlvox::config
