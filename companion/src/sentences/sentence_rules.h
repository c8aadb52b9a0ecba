// SPDX-License-Identifier: GPL-3.0-or-later
// What the user chose about which events are spoken: the part of the settings that the
// sentences need.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorlvox {

// The Claude Code hook events that have a sentence, in the order the settings list them.
inline const std::vector<std::string> kClaudeEventNames = {
    "Stop",         "StopFailure",  "Notification", "PermissionRequest", "PostToolUseFailure",
    "SubagentStop", "SessionStart", "SessionEnd",   "UserPromptSubmit",  "PreToolUse",
    "PostToolUse",  "PreCompact",
};

struct SentenceRules {
  // Which kinds of event speak.
  bool speakSay = true;
  bool speakCommand = true;
  bool speakClaude = true;
  // The Claude Code hook events that speak (names as in kClaudeEventNames): by default
  // those a listener acts on; session starts and ends, tool failures (Claude recovers by
  // itself) and subagents are there to be added.
  std::set<std::string> claudeEvents = {"Stop", "StopFailure", "Notification", "PermissionRequest"};
  // A command that took less than this many seconds is not spoken. The shells' own
  // threshold chose what they send, so by default quorlvox adds none.
  double minCommandSeconds = 0;
  // A command ended by Ctrl-C (status 130) is spoken; the one who pressed it is there.
  bool speakInterrupted = false;
  // Claude Code's idle prompt ("Claude is waiting for your input") is spoken also within
  // kIdleAfterDoneSeconds of "Claude is done" in the same session.
  bool idleAfterDone = false;
  // Commands never spoken: a program ("vim") or a program and its subcommand ("git commit").
  std::vector<std::string> neverCommands = {
      "vi",  "vim", "nvim", "emacs", "nano", "less",   "more",   "man",
      "ssh", "top", "htop", "watch", "tmux", "screen", "claude", "git commit",
  };
  // Stop also says the first sentence of Claude's last message.
  bool stopFirstSentence = false;

  bool operator==(const SentenceRules&) const = default;
};

}  // namespace quorlvox
