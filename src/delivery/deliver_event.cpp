// SPDX-License-Identifier: GPL-3.0-or-later
#include "delivery/deliver_event.h"

#include <chrono>
#include <memory>
#include <semaphore>

#include "delivery/post_event.h"
#include "platform/application_location.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/workspace.h"

namespace quorl::delivery {

bool isPromptSubmit(const EventRecord& record) {
  const auto* hook = lookUp(record, "hook");
  const auto* document = hook ? std::get_if<platform::JsonDocument>(hook) : nullptr;
  if (document == nullptr) return false;
  simdjson::dom::object object;
  if (document->root.get_object().get(object)) return false;
  // Of a member given twice the last counts, as in the posted record.
  bool promptSubmit = false;
  for (const auto field : object) {
    if (field.key != "hook_event_name") continue;
    std::string_view name;
    promptSubmit = !field.value.get_string().get(name) && name == "UserPromptSubmit";
  }
  return promptSubmit;
}

std::optional<bool> companionIsRunning() {
  return platform::applicationIsRunning(kCompanionBundleId);
}

std::optional<std::string> locateCompanionApp() {
  std::string location =
      platform::resolvingSymlinks(platform::absolutePath(platform::programPath()));
  for (int i = 0; i < 3; ++i) location = platform::deletingLastPathComponent(location);
  if (platform::pathExtension(location) == "app") return location;
  return platform::applicationLocation(kCompanionBundleId);
}

void launchCompanionApp(const std::string& location, const OpenApplication& open) {
  // Shared with the completion, which may come after the wait has given up, or not at
  // all before the process ends; it then signals a semaphore nobody waits on.
  auto launched = std::make_shared<std::counting_semaphore<>>(0);
  open(location, [launched](bool) { launched->release(); });
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kLaunchWaitSeconds));
  (void)launched->try_acquire_until(deadline);
  platform::sleepForSeconds(kLaunchSettleSeconds);
}

void launchCompanionApp(const std::string& location) {
  launchCompanionApp(location, platform::openApplication);
}

void deliverEvent() {
  if (isPromptSubmit(eventRecord()) && !companionIsRunning().value_or(false)) {
    platform::exitProcess(0);
  }
  const auto running = companionIsRunning();
  // A bus that cannot say whether the companion runs will not carry the event either, nor
  // reach a companion started now: launching and waiting would be for nothing.
  if (!running) platform::exitProcess(0);
  if (!*running) {
    if (const auto location = locateCompanionApp()) launchCompanionApp(*location);
  }
  postEvent();
}

}  // namespace quorl::delivery
