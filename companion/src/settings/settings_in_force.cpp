// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_in_force.h"

#include "system/problems.h"

namespace quorlvox {

// Works on a copy, so the caller's `file` stays as it was. The values are assigned directly, not
// through a row of the setting table, and so give no messages.
Settings settingsInForce(const Settings& file, const Options& options) {
  Settings settings = file;
  if (options.engine) settings.engine = *options.engine;
  if (options.voice) settings.voice = *options.voice;
  if (options.wavDir) settings.wavFolder = *options.wavDir;
  if (options.chatty) {
    // Each agent's prompt and tool start as well.
    settings.sentences.claudeEvents.insert({"UserPromptSubmit", "PreToolUse"});
    settings.sentences.codexEvents.insert({"UserPromptSubmit", "PreToolUse"});
    settings.sentences.geminiEvents.insert({"BeforeAgent", "BeforeTool"});
  }
  return settings;
}

Settings readSettingsInForce(const Options& options) {
  Settings file;
  if (std::optional<std::string> path = settingsFilePath()) {
    LoadedSettings loaded = loadSettings(*path);
    // Reported before the command line's choices go on, so these messages concern the file alone.
    for (const std::string& problem : loaded.problems) reportProblem(problem);
    file = std::move(loaded.settings);
  }
  return settingsInForce(file, options);
}

}  // namespace quorlvox
