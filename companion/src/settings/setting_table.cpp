// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/setting_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ear/pronunciation.h"
#include "platform/text.h"
#include "sentences/agents/registry.h"
#include "sentences/plain_text.h"
#include "settings/setting_values.h"
#include "speech/voice_name.h"

namespace quorlvox::config {

using quorl::platform::lowered;
namespace {

// What a user may say for a word of [pronounce] at most.
constexpr std::size_t kMaxPronouncedBytes = 200;

Problem unknownItems(const std::vector<std::string>& unknown, std::string_view what,
                     std::string_view expected) {
  if (unknown.empty()) return std::nullopt;
  std::string problem = std::string("not ").append(what).append(":");
  for (const std::string& item : unknown) problem.append(" ").append(config::quoted(item));
  return problem + " (expected " + std::string(expected) + ")";
}

Problem applyEngine(std::string_view value, bool, Settings& settings) {
  std::optional<speech::Engine> engine = speech::engineNamed(value);
  if (!engine) return "expected " + speech::engineNames() + ", not " + config::quoted(value);
  settings.engine = *engine;
  return std::nullopt;
}

std::string showEngine(const Settings& settings) { return speech::engineName(settings.engine); }

// A voice must be one its engine has, for an engine that judges its voices as the settings
// are read (flite, chosen as the engine or picked by a voice file).
Problem applyVoice(std::string_view value, bool, Settings& settings) {
  if (auto problem = speech::voiceNameProblem(value)) return problem;
  const std::string voice(value);
  if (auto problem = speech::voiceProblem(speech::speakerFor(settings.engine, voice, false))) {
    return *problem;
  }
  settings.voice = voice;
  return std::nullopt;
}

std::string showVoice(const Settings& settings) {
  return settings.voice.empty() ? "the engine's default" : settings.voice;
}

// An absolute folder, or one in the home folder (~/wav); empty: none.
Problem applyWavFolder(std::string_view value, bool, Settings& settings) {
  std::string folder(value);
  if (folder.starts_with("~/") || folder == "~") {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "expected a folder, but HOME is not set";
    folder = home + folder.substr(1);
  }
  if (!folder.empty() && !folder.starts_with('/')) {
    return "expected an absolute folder (/... or ~/...), not " + config::quoted(value);
  }
  settings.wavFolder = folder;
  return std::nullopt;
}

std::string showWavFolder(const Settings& settings) {
  return settings.wavFolder.empty() ? "none (sentences are played)" : settings.wavFolder;
}

// One of the user's words and how to say it: `webshop = web shop`.
Problem applyPronounce(std::string_view key, std::string_view value, Settings& settings) {
  const std::string words = sentences::pronunciationKey(key);
  const auto count = 1 + std::count(words.begin(), words.end(), ' ');
  if (words.empty() || count > static_cast<long>(sentences::kMaxPronouncedWords)) {
    return "expected a word or up to " + std::to_string(sentences::kMaxPronouncedWords) +
           " words before \"=\", not " + config::quoted(key) + "; ignored";
  }
  const std::string said = sentences::oneLine(value);
  if (said.empty() || said.size() > kMaxPronouncedBytes) {
    return "expected what to say for it after \"=\" (such as \"web shop\"), at most " +
           std::to_string(kMaxPronouncedBytes) + " characters, not " + config::quoted(value) +
           "; it is said as before";
  }
  settings.pronounce[words] = said;
  return std::nullopt;
}

std::string showPronounce(const Settings& settings) {
  std::vector<std::string> words;
  for (const auto& [written, said] : settings.pronounce) words.push_back(written + " = " + said);
  return shownList(words);
}

template <int Settings::*field, int low, int high>
Problem applyWholeNumber(std::string_view value, bool, Settings& settings) {
  std::optional<int> number = wholeNumberValue(value, low, high);
  if (!number) {
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + config::quoted(value);
  }
  settings.*field = *number;
  return std::nullopt;
}

template <int Settings::*field>
std::string showWholeNumber(const Settings& settings) {
  return std::to_string(settings.*field);
}

Problem applyKinds(std::string_view value, bool more, Settings& settings) {
  sentences::SentenceRules& rules = settings.sentences;
  if (!more) rules.speakSay = rules.speakCommand = rules.speakClaude = false;
  std::vector<std::string> unknown;
  for (const std::string& item : listItems(value)) {
    std::string kind = lowered(item);
    if (kind == "say") {
      rules.speakSay = true;
    } else if (kind == "command") {
      rules.speakCommand = true;
    } else if (kind == "claude") {
      rules.speakClaude = true;
    } else {
      unknown.push_back(item);
    }
  }
  return unknownItems(unknown, "a kind", "say, command or claude");
}

std::string showKinds(const Settings& settings) {
  const sentences::SentenceRules& rules = settings.sentences;
  std::vector<std::string> kinds;
  if (rules.speakSay) kinds.push_back("say");
  if (rules.speakCommand) kinds.push_back("command");
  if (rules.speakClaude) kinds.push_back("claude");
  return shownList(kinds);
}

Problem applyQuietHours(std::string_view value, bool more, Settings& settings) {
  if (!more) settings.quietHours.clear();
  std::vector<std::string> unknown;
  for (const std::string& item : listItems(value)) {
    if (std::optional<QuietHours> hours = quietHoursValue(item)) {
      settings.quietHours.push_back(*hours);
    } else {
      unknown.push_back(item);
    }
  }
  return unknownItems(unknown, "a time span", "HH:MM-HH:MM, such as 22:00-07:00");
}

std::string showQuietHours(const Settings& settings) {
  std::vector<std::string> spans;
  for (const QuietHours& hours : settings.quietHours) spans.push_back(shownQuietHours(hours));
  return shownList(spans);
}

// A number of seconds, such as the `examples` ("10 or 2.5"), into `field`.
Problem setSeconds(std::string_view value, const char* examples, double& field) {
  std::optional<double> seconds = secondsValue(value);
  if (!seconds) {
    return "expected a number of seconds such as " + std::string(examples) + ", not " +
           config::quoted(value);
  }
  field = *seconds;
  return std::nullopt;
}

Problem applyMinSeconds(std::string_view value, bool, Settings& settings) {
  return setSeconds(value, "10 or 2.5", settings.sentences.minCommandSeconds);
}

// A number of seconds as a settings file writes it: 10, 2.5.
std::string shownSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string showMinSeconds(const Settings& settings) {
  return shownSeconds(settings.sentences.minCommandSeconds);
}

Problem applyDurationFrom(std::string_view value, bool, Settings& settings) {
  return setSeconds(value, "60 or 0", settings.sentences.durationFromSeconds);
}

std::string showDurationFrom(const Settings& settings) {
  return shownSeconds(settings.sentences.durationFromSeconds);
}

Problem applyNever(std::string_view value, bool more, Settings& settings) {
  std::vector<std::string>& never = settings.sentences.neverCommands;
  if (!more) never.clear();
  for (std::string& item : listItems(value)) never.push_back(std::move(item));
  return std::nullopt;
}

std::string showNever(const Settings& settings) {
  return shownList(settings.sentences.neverCommands);
}

// The agent's `events` setting: which of its table's hook events speak.
Problem applyEvents(const agents::Agent& agent, std::string_view value, bool more,
                    Settings& settings) {
  std::set<std::string>& events = settings.sentences.agentEvents[std::string(agent.key)];
  if (!more) events.clear();
  std::vector<std::string> unknown;
  for (const std::string& item : listItems(value)) {
    const auto known = std::find_if(
        agent.sentences.begin(), agent.sentences.end(),
        [&](const agents::HookSentence& row) { return lowered(row.event) == lowered(item); });
    if (known != agent.sentences.end()) {
      events.emplace(known->event);
    } else {
      unknown.push_back(item);
    }
  }
  return unknownItems(unknown, std::string(agent.aProduct) + " event that quorlvox speaks",
                      shownList(agents::eventNames(agent)));
}

std::string showEvents(const agents::Agent& agent, const Settings& settings) {
  const auto spoken = settings.sentences.agentEvents.find(agent.key);
  std::vector<std::string> events;
  for (const agents::HookSentence& row : agent.sentences) {
    if (spoken != settings.sentences.agentEvents.end() &&
        spoken->second.contains(std::string(row.event))) {
      events.emplace_back(row.event);
    }
  }
  return shownList(events);
}

SettingRow eventsRow(const agents::Agent& agent) {
  const std::vector<std::string> defaults =
      agents::eventNames(agent, &agents::HookSentence::spokenByDefault);
  return {
      .section = std::string(agent.key),
      .key = "events",
      .defaultValue = defaults.empty() ? "" : shownList(defaults),
      .description = agent.eventsDescription,
      .takesList = true,
      .apply = [&agent](std::string_view value, bool more,
                        Settings& settings) { return applyEvents(agent, value, more, settings); },
      .show = [&agent](const Settings& settings) { return showEvents(agent, settings); }};
}

// A yes-or-no setting: a member of the sentence rules, or of the settings themselves.
bool& flag(Settings& settings, bool sentences::SentenceRules::*field) {
  return settings.sentences.*field;
}
bool& flag(Settings& settings, bool Settings::*field) { return settings.*field; }
bool flag(const Settings& settings, bool sentences::SentenceRules::*field) {
  return settings.sentences.*field;
}
bool flag(const Settings& settings, bool Settings::*field) { return settings.*field; }

template <auto field>
Problem applyYesOrNo(std::string_view value, bool, Settings& settings) {
  std::optional<bool> on = booleanValue(value);
  if (!on) return "expected yes or no, not " + config::quoted(value);
  flag(settings, field) = *on;
  return std::nullopt;
}

template <auto field>
std::string showYesOrNo(const Settings& settings) {
  return flag(settings, field) ? "yes" : "no";
}

Problem applyDesktop(std::string_view value, bool, Settings& settings) {
  std::string which = lowered(value);
  if (which == "off" || which == "no") {
    settings.notifications = Settings::DesktopNotifications::kOff;
  } else if (which == "permission") {
    settings.notifications = Settings::DesktopNotifications::kPermissionRequests;
  } else if (which == "all") {
    settings.notifications = Settings::DesktopNotifications::kAll;
  } else {
    return "expected off, permission or all, not " + config::quoted(value);
  }
  return std::nullopt;
}

std::string showDesktop(const Settings& settings) {
  switch (settings.notifications) {
    case Settings::DesktopNotifications::kOff:
      return "off";
    case Settings::DesktopNotifications::kPermissionRequests:
      return "permission";
    case Settings::DesktopNotifications::kAll:
      return "all";
  }
  return "off";
}

// The concerns of quiet_when_looking, by the names the settings give them.
struct ConcernName {
  presence::Concern concern;
  const char* name;
};
constexpr ConcernName kConcernNames[] = {
    {presence::Concern::kOutcome, "command"},
    {presence::Concern::kDone, "done"},
    {presence::Concern::kAsks, "asks"},
};

Problem applyQuietWhenLooking(std::string_view value, bool more, Settings& settings) {
  std::set<presence::Concern>& concerns = settings.presence.quietWhenLooking;
  if (!more) concerns.clear();
  std::vector<std::string> unknown;
  for (const std::string& item : listItems(value)) {
    if (lowered(item) == "none") continue;
    auto known =
        std::find_if(std::begin(kConcernNames), std::end(kConcernNames),
                     [&](const ConcernName& named) { return named.name == lowered(item); });
    if (known != std::end(kConcernNames)) {
      concerns.insert(known->concern);
    } else {
      unknown.push_back(item);
    }
  }
  return unknownItems(unknown, "a kind of sentence", "command, done, asks or none");
}

std::string showQuietWhenLooking(const Settings& settings) {
  std::vector<std::string> names;
  for (const ConcernName& named : kConcernNames) {
    if (settings.presence.quietWhenLooking.contains(named.concern)) names.push_back(named.name);
  }
  return names.empty() ? "none" : shownList(names);
}

Problem applyDuringCalls(std::string_view value, bool, Settings& settings) {
  const std::string which = lowered(value);
  if (which == "hold") {
    settings.presence.duringCalls = presence::DuringCalls::kHold;
  } else if (which == "tone") {
    settings.presence.duringCalls = presence::DuringCalls::kTone;
  } else if (which == "speak") {
    settings.presence.duringCalls = presence::DuringCalls::kSpeak;
  } else {
    return "expected hold, tone or speak, not " + config::quoted(value);
  }
  return std::nullopt;
}

std::string showDuringCalls(const Settings& settings) {
  switch (settings.presence.duringCalls) {
    case presence::DuringCalls::kHold:
      return "hold";
    case presence::DuringCalls::kTone:
      return "tone";
    case presence::DuringCalls::kSpeak:
      return "speak";
  }
  return "tone";
}

Problem applyFollowDnd(std::string_view value, bool, Settings& settings) {
  std::optional<bool> on = booleanValue(value);
  if (!on) return "expected yes or no, not " + config::quoted(value);
  settings.presence.followDoNotDisturb = *on;
  return std::nullopt;
}

std::string showFollowDnd(const Settings& settings) {
  return settings.presence.followDoNotDisturb ? "yes" : "no";
}

Problem applyLookingIdleSeconds(std::string_view value, bool, Settings& settings) {
  std::optional<double> seconds = secondsValue(value);
  if (!seconds || *seconds <= 0) {
    return "expected a number of seconds above 0 such as 60, not " + quoted(value);
  }
  settings.presence.lookingIdleSeconds = *seconds;
  return std::nullopt;
}

std::string showLookingIdleSeconds(const Settings& settings) {
  return shownSeconds(settings.presence.lookingIdleSeconds);
}

// The rows before the agents' sections.
const SettingRow kCommonRows[] = {
    {.section = "voice",
     .key = "engine",
     .defaultValue = "auto",
     .description =
         "auto, flite, espeak-ng or speech-dispatcher. flite (libflite, in quorlvox itself) is\n"
         "the clearer voice for English and speaks English only; espeak-ng (libespeak-ng, in\n"
         "quorlvox too) speaks about a hundred languages; speech-dispatcher is the desktop's\n"
         "own, with the voices chosen there. auto: the voice below picks flite for English and\n"
         "for flite's own voices, espeak-ng for every other language.",
     .apply = applyEngine,
     .show = showEngine,
     .option = "--engine"},
    {.section = "voice",
     .key = "voice",
     .defaultValue = "",
     .description =
         "For flite: kal16, slt, awb, rms, kal or the path of a .flitevox voice file. For\n"
         "espeak-ng: a voice or language, such as en-gb or de. Empty: flite's kal16.",
     .apply = applyVoice,
     .show = showVoice,
     .option = "--voice"},
    {.section = "voice",
     .key = "rate",
     .defaultValue = "175",
     .description =
         "The neutral voice; each mood (happy, sad, urgent, calm, excited) changes rate, pitch\n"
         "and volume from here by its own share. Words per minute, 80 to 450.",
     .apply = applyWholeNumber<&Settings::rate, 80, 450>,
     .show = showWholeNumber<&Settings::rate>},
    {.section = "voice",
     .key = "pitch",
     .defaultValue = "50",
     .description = "0 to 100.",
     .apply = applyWholeNumber<&Settings::pitch, 0, 100>,
     .show = showWholeNumber<&Settings::pitch>},
    {.section = "voice",
     .key = "volume",
     .defaultValue = "100",
     .description =
         "Percent of the one speech level that every voice and engine is brought to (-23 dB\n"
         "of full scale), 0 to 200.",
     .apply = applyWholeNumber<&Settings::volume, 0, 200>,
     .show = showWholeNumber<&Settings::volume>},
    {.section = "voice",
     .key = "wav_folder",
     .defaultValue = "",
     .description =
         "On a machine with no sound device (a server, a CI box): a folder, such as\n"
         "~/quorlvox-wav, into which each sentence is written as a WAV file instead of being\n"
         "played; the voice log then marks it as spoken. Empty: sentences are played.",
     .apply = applyWavFolder,
     .show = showWavFolder,
     .option = "--wav"},
    {.section = "pronounce",
     .key = "",
     .defaultValue = "",
     .description =
         "Words as you say them, over quorlvox's own (which says api as \"A P I\", etl as\n"
         "\"E T L\", github as \"ghit hub\", pytest as \"pie test\", run_shell_command as \"run\n"
         "shell command\"): a word, a name or a phrase of up to four words, then what to say.\n"
         "Any letter case; a name written with _ or - is matched by its words too. For example:\n"
         "  webshop = web shop\n"
         "  etl = extract transform load\n"
         "  data_pipeline = pipeline\n"
         "The voice log keeps the words as they were written. None by default.",
     .applyKey = applyPronounce,
     .show = showPronounce},
    {.section = "speak",
     .key = "kinds",
     .defaultValue = "say, command, claude",
     .description =
         "Which events are spoken: say (quorl say), command (finished shell commands), claude\n"
         "(the hooks of Claude Code, Codex CLI and Gemini CLI).",
     .takesList = true,
     .apply = applyKinds,
     .show = showKinds},
    {.section = "speak",
     .key = "quiet_hours",
     .defaultValue = "",
     .description =
         "Times of day when nothing is said, such as 22:00-07:30, 12:00-13:00; sentences still\n"
         "go to the voice log, marked as not spoken. Empty: none.",
     .takesList = true,
     .apply = applyQuietHours,
     .show = showQuietHours},
    {.section = "speak",
     .key = "permission_cuts_in",
     .defaultValue = "no",
     .description =
         "yes: a permission request cuts in on the routine sentence being said (which goes to\n"
         "the voice log as \"cut by a permission request\"); no: it goes ahead of those waiting\n"
         "only.",
     .apply = applyYesOrNo<&Settings::permissionCutsIn>,
     .show = showYesOrNo<&Settings::permissionCutsIn>},
    {.section = "command",
     .key = "min_seconds",
     .defaultValue = "0",
     .description =
         "A command that took less than this many seconds is not spoken (it goes to the voice\n"
         "log with the reason \"below threshold\"). The shells send only commands that ran at\n"
         "least QUORL_COMMAND_MIN_SECONDS (default 10): that is the threshold to set; this one\n"
         "is for senders that have none of their own. 0: none.",
     .apply = applyMinSeconds,
     .show = showMinSeconds},
    {.section = "command",
     .key = "duration_from",
     .defaultValue = "60",
     .description =
         "A command's duration is said once it ran at least this many seconds (\"cargo build\n"
         "failed after 2 minutes\"); a shorter one is told by its outcome alone (\"npm test\n"
         "failed\"). 0: always.",
     .apply = applyDurationFrom,
     .show = showDurationFrom},
    {.section = "command",
     .key = "never",
     .defaultValue = "vi, vim, nvim, emacs, nano, less, more, man, ssh, top, htop, watch, tmux,\n"
                     "  screen, claude, codex, gemini, aider, opencode, goose, cursor-agent, crush,\n"
                     "  qwen, amp, copilot, git commit",
     .description =
         "Commands never spoken: a program, or a program and its first word (git commit). The\n"
         "coding agents' own programs are among them: their sessions are not commands.",
     .takesList = true,
     .apply = applyNever,
     .show = showNever},
    {.section = "command",
     .key = "interrupted",
     .defaultValue = "no",
     .description =
         "yes: also a command that you ended with Ctrl-C (status 130), \"... was interrupted\".",
     .apply = applyYesOrNo<&sentences::SentenceRules::speakInterrupted>,
     .show = showYesOrNo<&sentences::SentenceRules::speakInterrupted>},
};

// The rows of agents' sections besides their `events`, each after its agent's `events`.
const SettingRow kAgentRows[] = {
    {.section = "claude",
     .key = "summary",
     .defaultValue = "no",
     .description =
         "yes: after \"Claude is done\" (also \"Codex is done\", \"Gemini is done\"), the sentence\n"
         "of the agent's final message that tells the outcome: openers (\"Done!\", \"I'll ...\")\n"
         "left out, the first point under a summary heading, else the first sentence with an\n"
         "outcome word (fixed, passed, failed, need, ...); nothing for a message of code. The\n"
         "old name first_sentence is read too.",
     .apply = applyYesOrNo<&sentences::SentenceRules::summary>,
     .show = showYesOrNo<&sentences::SentenceRules::summary>,
     .oldKey = "first_sentence"},
    {.section = "claude",
     .key = "question_text",
     .defaultValue = "no",
     .description =
         "yes: a question of the agent is said with its text (\"Claude has a question: Which\n"
         "database should the cache use?\"); no: with its short header (\"... : Database\").",
     .apply = applyYesOrNo<&sentences::SentenceRules::questionText>,
     .show = showYesOrNo<&sentences::SentenceRules::questionText>},
    {.section = "claude",
     .key = "idle_after_done",
     .defaultValue = "no",
     .description =
         "yes: also Claude Code's idle prompt (\"Claude is waiting for your input\"), which needs\n"
         "nothing of you once \"Claude is done\" was said.",
     .apply = applyYesOrNo<&sentences::SentenceRules::idleAfterDone>,
     .show = showYesOrNo<&sentences::SentenceRules::idleAfterDone>},
};

// The rows after the agents' sections.
const SettingRow kLastRows[] = {
    {.section = "notifications",
     .key = "desktop",
     .defaultValue = "off",
     .description =
         "Desktop notifications besides speech: off, permission (when Claude asks to use a\n"
         "tool) or all (every sentence). They show also while muted or in the quiet hours.",
     .apply = applyDesktop,
     .show = showDesktop},
    {.section = "presence",
     .key = "quiet_when_looking",
     .defaultValue = "command, done",
     .description =
         "What is not said while you are looking at the terminal it comes from (its window is\n"
         "in front and you typed or moved the pointer within the last minute): command\n"
         "(a command's outcome), done (a coding agent is done), asks (a coding agent asks\n"
         "for permission or has a question), or none.",
     .takesList = true,
     .apply = applyQuietWhenLooking,
     .show = showQuietWhenLooking},
    {.section = "presence",
     .key = "looking_idle_seconds",
     .defaultValue = "60",
     .description =
         "A window or tmux pane in front counts as looked at only while there was keyboard or\n"
         "pointer input within this many seconds; after that you may have stepped away.",
     .apply = applyLookingIdleSeconds,
     .show = showLookingIdleSeconds},
    {.section = "presence",
     .key = "during_calls",
     .defaultValue = "tone",
     .description =
         "While an application records from a microphone (a call), nothing routine is said;\n"
         "a permission request or question is then: hold (not said either), tone (a short,\n"
         "soft tone instead of words) or speak (said as always).",
     .apply = applyDuringCalls,
     .show = showDuringCalls},
    {.section = "presence",
     .key = "follow_dnd",
     .defaultValue = "yes",
     .description = "yes: the desktop's do-not-disturb, where it can be read, counts as a call.",
     .apply = applyFollowDnd,
     .show = showFollowDnd},
};

// The common rows, then each agent's section (its `events`, then its other rows), then the
// last rows.
std::vector<SettingRow> builtTable() {
  std::vector<SettingRow> rows(std::begin(kCommonRows), std::end(kCommonRows));
  for (const agents::Agent* agent : agents::allAgents()) {
    rows.push_back(eventsRow(*agent));
    for (const SettingRow& row : kAgentRows) {
      if (row.section == agent->key) rows.push_back(row);
    }
  }
  rows.insert(rows.end(), std::begin(kLastRows), std::end(kLastRows));
  return rows;
}

}  // namespace

std::span<const SettingRow> settingTable() {
  static const std::vector<SettingRow> rows = builtTable();
  return rows;
}

const SettingRow* findSetting(std::string_view section, std::string_view key) {
  for (const SettingRow& row : settingTable()) {
    if (row.section == section &&
        (row.key == key || row.key.empty() || (row.oldKey && row.oldKey == key))) {
      return &row;
    }
  }
  return nullptr;
}

const SettingRow* settingOfOption(std::string_view option) {
  for (const SettingRow& row : settingTable()) {
    if (row.option != nullptr && row.option == option) return &row;
  }
  return nullptr;
}

bool isKnownSection(std::string_view section) {
  const std::span<const SettingRow> rows = settingTable();
  return std::any_of(rows.begin(), rows.end(),
                     [&](const SettingRow& row) { return row.section == section; });
}

std::string keysOf(std::string_view section) {
  std::vector<std::string> keys;
  for (const SettingRow& row : settingTable()) {
    if (row.section == section) keys.push_back(row.key);
  }
  return shownList(keys);
}

std::string sectionNames() {
  std::vector<std::string> sections;
  for (const SettingRow& row : settingTable()) {
    const std::string section = std::string("[").append(row.section).append("]");
    if (std::find(sections.begin(), sections.end(), section) == sections.end()) {
      sections.push_back(section);
    }
  }
  std::string names;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == sections.size() ? " or " : ", ") + sections[i];
  }
  return names;
}

}  // namespace quorlvox::config
