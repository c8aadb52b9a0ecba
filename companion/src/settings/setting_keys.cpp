// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/setting_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "settings/setting_values.h"
#include "speech/flite_voices.h"

namespace quorlvox {
namespace {

Problem unknownItems(const std::vector<std::string>& unknown, std::string_view what,
                     std::string_view expected) {
  if (unknown.empty()) return std::nullopt;
  std::string problem = "not " + std::string(what) + ":";
  for (const std::string& item : unknown) problem += " " + quoted(item);
  return problem + " (expected " + std::string(expected) + ")";
}

Problem applyEngine(std::string_view value, bool, Settings& settings) {
  std::optional<Engine> engine = engineNamed(value);
  if (!engine) return "expected " + engineNames() + ", not " + quoted(value);
  settings.engine = *engine;
  return std::nullopt;
}

std::string showEngine(const Settings& settings) { return engineName(settings.engine); }

// A voice for flite (chosen as the engine, or named by a voice file) must be one it has.
Problem applyVoice(std::string_view value, bool, Settings& settings) {
  if (auto problem = voiceNameProblem(value)) return problem;
  const std::string voice(value);
  const Speaker speaker = speakerFor(settings.engine, voice, false);
  if (speaker.engine == Engine::kFlite) {
    if (auto problem = fliteVoiceProblem(speaker.voice)) return *problem;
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
    return "expected an absolute folder (/... or ~/...), not " + quoted(value);
  }
  settings.wavFolder = folder;
  return std::nullopt;
}

std::string showWavFolder(const Settings& settings) {
  return settings.wavFolder.empty() ? "none (sentences are played)" : settings.wavFolder;
}

template <int Settings::*field, int low, int high>
Problem applyWholeNumber(std::string_view value, bool, Settings& settings) {
  std::optional<int> number = wholeNumberValue(value, low, high);
  if (!number) {
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + quoted(value);
  }
  settings.*field = *number;
  return std::nullopt;
}

template <int Settings::*field>
std::string showWholeNumber(const Settings& settings) {
  return std::to_string(settings.*field);
}

Problem applyKinds(std::string_view value, bool more, Settings& settings) {
  SentenceRules& rules = settings.sentences;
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
  const SentenceRules& rules = settings.sentences;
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

Problem applyMinSeconds(std::string_view value, bool, Settings& settings) {
  std::optional<double> seconds = secondsValue(value);
  if (!seconds) return "expected a number of seconds such as 10 or 2.5, not " + quoted(value);
  settings.sentences.minCommandSeconds = *seconds;
  return std::nullopt;
}

std::string showMinSeconds(const Settings& settings) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", settings.sentences.minCommandSeconds);
  return text;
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

// One agent's list of spoken hook events: where it is kept, the events known, and the
// agent as a message names it.
struct AgentEvents {
  std::set<std::string> SentenceRules::*events;
  const std::vector<std::string>& names;
  const char* agent;
};
constexpr AgentEvents kClaudeEvents{&SentenceRules::claudeEvents, kClaudeEventNames,
                                    "a Claude Code"};
constexpr AgentEvents kCodexEvents{&SentenceRules::codexEvents, kCodexEventNames, "a Codex CLI"};
constexpr AgentEvents kGeminiEvents{&SentenceRules::geminiEvents, kGeminiEventNames,
                                    "a Gemini CLI"};

template <const AgentEvents& agent>
Problem applyEvents(std::string_view value, bool more, Settings& settings) {
  std::set<std::string>& events = settings.sentences.*agent.events;
  if (!more) events.clear();
  std::vector<std::string> unknown;
  for (const std::string& item : listItems(value)) {
    auto known = std::find_if(agent.names.begin(), agent.names.end(), [&](const std::string& name) {
      return lowered(name) == lowered(item);
    });
    if (known != agent.names.end()) {
      events.insert(*known);
    } else {
      unknown.push_back(item);
    }
  }
  return unknownItems(unknown, std::string(agent.agent) + " event that quorlvox speaks",
                      shownList(agent.names));
}

template <const AgentEvents& agent>
std::string showEvents(const Settings& settings) {
  std::vector<std::string> events;
  for (const std::string& name : agent.names) {
    if ((settings.sentences.*agent.events).contains(name)) events.push_back(name);
  }
  return shownList(events);
}

// A yes-or-no setting: a member of the sentence rules, or of the settings themselves.
bool& flag(Settings& settings, bool SentenceRules::*field) { return settings.sentences.*field; }
bool& flag(Settings& settings, bool Settings::*field) { return settings.*field; }
bool flag(const Settings& settings, bool SentenceRules::*field) {
  return settings.sentences.*field;
}
bool flag(const Settings& settings, bool Settings::*field) { return settings.*field; }

template <auto field>
Problem applyYesOrNo(std::string_view value, bool, Settings& settings) {
  std::optional<bool> on = booleanValue(value);
  if (!on) return "expected yes or no, not " + quoted(value);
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
    return "expected off, permission or all, not " + quoted(value);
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

const KeyRule kKeyRules[] = {
    {{"voice", "engine"}, false, applyEngine, showEngine},
    {{"voice", "voice"}, false, applyVoice, showVoice},
    {{"voice", "rate"},
     false,
     applyWholeNumber<&Settings::rate, 80, 450>,
     showWholeNumber<&Settings::rate>},
    {{"voice", "pitch"},
     false,
     applyWholeNumber<&Settings::pitch, 0, 100>,
     showWholeNumber<&Settings::pitch>},
    {{"voice", "volume"},
     false,
     applyWholeNumber<&Settings::volume, 0, 200>,
     showWholeNumber<&Settings::volume>},
    {{"voice", "wav_folder"}, false, applyWavFolder, showWavFolder},
    {{"speak", "kinds"}, true, applyKinds, showKinds},
    {{"speak", "quiet_hours"}, true, applyQuietHours, showQuietHours},
    {{"speak", "permission_cuts_in"},
     false,
     applyYesOrNo<&Settings::permissionCutsIn>,
     showYesOrNo<&Settings::permissionCutsIn>},
    {{"command", "min_seconds"}, false, applyMinSeconds, showMinSeconds},
    {{"command", "never"}, true, applyNever, showNever},
    {{"command", "interrupted"},
     false,
     applyYesOrNo<&SentenceRules::speakInterrupted>,
     showYesOrNo<&SentenceRules::speakInterrupted>},
    {{"claude", "events"}, true, applyEvents<kClaudeEvents>, showEvents<kClaudeEvents>},
    {{"claude", "first_sentence"},
     false,
     applyYesOrNo<&SentenceRules::stopFirstSentence>,
     showYesOrNo<&SentenceRules::stopFirstSentence>},
    {{"claude", "idle_after_done"},
     false,
     applyYesOrNo<&SentenceRules::idleAfterDone>,
     showYesOrNo<&SentenceRules::idleAfterDone>},
    {{"codex", "events"}, true, applyEvents<kCodexEvents>, showEvents<kCodexEvents>},
    {{"gemini", "events"}, true, applyEvents<kGeminiEvents>, showEvents<kGeminiEvents>},
    {{"notifications", "desktop"}, false, applyDesktop, showDesktop},
};

}  // namespace

std::span<const KeyRule> keyRules() { return kKeyRules; }

const KeyRule* findKeyRule(std::string_view section, std::string_view key) {
  for (const KeyRule& rule : kKeyRules) {
    if (rule.name.section == section && rule.name.key == key) return &rule;
  }
  return nullptr;
}

bool isKnownSection(std::string_view section) {
  return std::any_of(std::begin(kKeyRules), std::end(kKeyRules),
                     [&](const KeyRule& rule) { return rule.name.section == section; });
}

std::string keysOf(std::string_view section) {
  std::vector<std::string> keys;
  for (const KeyRule& rule : kKeyRules) {
    if (rule.name.section == section) keys.push_back(rule.name.key);
  }
  return shownList(keys);
}

}  // namespace quorlvox
