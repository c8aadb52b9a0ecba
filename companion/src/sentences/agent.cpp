// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agent.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "sentences/json_fields.h"

namespace quorlvox::sentences {
namespace {

// Works out the sender of a hook payload by trying marks in a fixed order, where the first match
// decides, and turns the result into a name for speech or a key for settings. The event table and
// the transcript folders serve the middle steps; single members and a default settle what is left.
struct OwnEvent {
  std::string_view event;
  Agent agent;
};

// Hook events that one agent alone sends; the events they share (Stop, SessionStart,
// Notification...) say nothing about the sender.
constexpr OwnEvent kOwnEvents[] = {
    {"StopFailure", Agent::kClaude},         {"PostToolUseFailure", Agent::kClaude},
    {"BeforeAgent", Agent::kGemini},         {"AfterAgent", Agent::kGemini},
    {"BeforeModel", Agent::kGemini},         {"AfterModel", Agent::kGemini},
    {"BeforeTool", Agent::kGemini},          {"AfterTool", Agent::kGemini},
    {"BeforeToolSelection", Agent::kGemini}, {"PreCompress", Agent::kGemini},
};

// The agent whose own folder holds the transcript; none when the path names none.
std::optional<Agent> agentOfTranscript(std::string_view path) {
  // The slashes on both sides make the folder match as a whole name: "/home/me/.codexes/s.json"
  // does not contain "/.codex/". A path holding two of these folders goes to the one listed first
  // here.
  for (auto [folder, agent] :
       {std::pair{"/.claude/", Agent::kClaude}, std::pair{"/.codex/", Agent::kCodex},
        std::pair{"/.gemini/", Agent::kGemini}}) {
    if (path.find(folder) != std::string_view::npos) return agent;
  }
  return std::nullopt;
}

}  // namespace

Agent agentOf(simdjson::dom::element hook) {
  if (stringAt(hook, "type") == kCodexTurnComplete) return Agent::kCodex;
  std::string_view event = stringAt(hook, "hook_event_name").value_or("");
  // The event outranks the transcript: "BeforeTool" means Gemini even if the path contains
  // "/.claude/".
  const auto* own = std::find_if(std::begin(kOwnEvents), std::end(kOwnEvents),
                                 [&](const OwnEvent& known) { return known.event == event; });
  if (own != std::end(kOwnEvents)) return own->agent;
  std::optional<std::string_view> transcript = stringAt(hook, "transcript_path");
  if (transcript) {
    if (std::optional<Agent> agent = agentOfTranscript(*transcript)) return *agent;
  }
  if (stringAt(hook, "turn_id")) return Agent::kCodex;
  if (stringAt(hook, "timestamp")) return Agent::kGemini;
  // A missing or empty transcript path counts as no mark, so `{}` gives kClaude, while
  // "/home/me/.qwen/tmp/s.json" gives kUnknown.
  return transcript && !transcript->empty() ? Agent::kUnknown : Agent::kClaude;
}

std::string_view agentName(Agent agent) {
  switch (agent) {
    case Agent::kClaude:
      return "Claude";
    case Agent::kCodex:
      return "Codex";
    case Agent::kGemini:
      return "Gemini";
    // Leaves the switch for the fallback after it, which any value without a case of its own would
    // also reach.
    case Agent::kUnknown:
      break;
  }
  return "the agent";
}

std::string_view agentKey(Agent agent) {
  switch (agent) {
    case Agent::kClaude:
      return "claude";
    case Agent::kCodex:
      return "codex";
    case Agent::kGemini:
      return "gemini";
    case Agent::kUnknown:
      break;
  }
  return "";
}

}  // namespace quorlvox::sentences
