// SPDX-License-Identifier: GPL-3.0-or-later
// Delivery: decide whether the event goes out, make sure the companion runs, post.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "contract/event_contract.h"
#include "delivery/event_record.h"

namespace quorl::delivery {

using contract::kCompanionBundleId;

// The longest wait for the launch to be reported, and the pause after it.
inline constexpr double kLaunchWaitSeconds = 5.0;
inline constexpr double kLaunchSettleSeconds = 1.5;

// True when the record is a Claude Code prompt submit: an object "hook" whose
// "hook_event_name" is the text "UserPromptSubmit".
bool isPromptSubmit(const EventRecord& record);

// True when an instance of the companion runs; none when the bus gives no answer.
std::optional<bool> companionIsRunning();

// The companion to launch: the application bundle around this program when it lies in a
// folder of a bundle's Contents, else the installed companion; none when neither exists.
std::optional<std::string> locateCompanionApp();

// How an application is opened: location, then a completion called once from any thread.
using OpenApplication = std::function<void(const std::string&, std::function<void(bool)>)>;

// Opens the companion hidden, waits for the launch to be reported (at most
// kLaunchWaitSeconds), then pauses kLaunchSettleSeconds in every case.
void launchCompanionApp(const std::string& location, const OpenApplication& open);
void launchCompanionApp(const std::string& location);

// Runs the delivery of the process's record and ends the process with status 0: a
// prompt submit goes out only to a running companion; any other event launches the
// companion when it does not run. A running check without an answer ends the run at once,
// with nothing launched or posted.
[[noreturn]] void deliverEvent();

}  // namespace quorl::delivery
