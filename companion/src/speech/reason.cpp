// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/reason.h"

namespace quorlvox::speech {
namespace {

struct ReasonRow {
  Reason reason;
  std::string_view name;
  bool keepsScreen;
};
constexpr ReasonRow kReasons[] = {
    {Reason::kNone, "", true},
    {Reason::kBelowThreshold, "below threshold", false},
    {Reason::kRepeat, "repeat", false},
    {Reason::kAfterDone, "after done", false},
    {Reason::kNeedsNothing, "needs nothing", false},
    {Reason::kMuted, "muted", true},
    {Reason::kQuietHours, "quiet hours", true},
    {Reason::kDropped, "dropped", false},
    {Reason::kSkipped, "skipped", false},
    {Reason::kCutByMute, "cut by mute", false},
    {Reason::kCutByPermissionRequest, "cut by a permission request", false},
    {Reason::kNoSound, "no sound", false},
    {Reason::kNothingVoiced, "nothing voiced", false},
    {Reason::kCutShort, "cut at 13 seconds", false},
    {Reason::kQuit, "quit", false},
    {Reason::kLooking, "looking", false},
    {Reason::kInCall, "in a call", true},
    {Reason::kDoNotDisturb, "do not disturb", true},
};

const ReasonRow& rowOf(Reason reason) {
  for (const ReasonRow& row : kReasons) {
    if (row.reason == reason) return row;
  }
  return kReasons[0];
}

}  // namespace

std::string_view reasonName(Reason reason) { return rowOf(reason).name; }

std::optional<Reason> reasonNamed(std::string_view name) {
  for (const ReasonRow& row : kReasons) {
    if (row.name == name) return row.reason;
  }
  return std::nullopt;
}

bool keepsScreen(Reason reason) { return rowOf(reason).keepsScreen; }

}  // namespace quorlvox::speech
