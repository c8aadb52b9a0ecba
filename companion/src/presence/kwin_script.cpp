// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/kwin_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "system/folders.h"
#include "system/handles.h"

namespace quorlvox::presence {
namespace {

constexpr const char* kScripting = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";

std::optional<std::string> writeScript(std::string& path) {
  const std::optional<std::string> folder = sys::runtimeFolder();
  if (!folder) return "XDG_RUNTIME_DIR is not set";
  if (!sys::makeFolders(*folder)) return "cannot create " + *folder + ": " + std::strerror(errno);
  path = *folder + "/kwin-focus.js";
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  sys::Descriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return "cannot write " + temporary + ": " + std::strerror(errno);
  const std::string_view text = kKwinScriptText;
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return "cannot write " + temporary + ": " + std::strerror(errno);
  }
  fd.reset();
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> problemOf(int r, const sd_bus_error& error, const char* what) {
  if (r >= 0) return std::nullopt;
  return std::string("KWin's ") + what + ": " +
         (error.message != nullptr ? error.message : std::strerror(-r));
}

}  // namespace

const char* const kKwinScriptText = R"js(// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by quorlvox: tells it the process of each window that becomes active, so that it
// can keep quiet about the terminal you are looking at.
function tell(window) {
  callDBus("ai.quenlow.quorlvox", "/ai/quenlow/quorlvox", "ai.quenlow.quorlvox.Control",
           "WindowActivated", window ? String(window.pid) : "0");
}
// KWin 6 names it windowActivated, KWin 5 clientActivated.
var activated = workspace.windowActivated || workspace.clientActivated;
activated.connect(tell);
tell(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
)js";

std::optional<std::string> loadKwinScript(sd_bus* bus) {
  std::string path;
  if (auto problem = writeScript(path)) return problem;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int loaded = 0;
  int r = sd_bus_call_method(bus, kKwinService, kScripting, kScriptingInterface, "isScriptLoaded",
                             &error, &reply, "s", kKwinScriptName);
  if (r >= 0) r = sd_bus_message_read(reply, "b", &loaded);
  sd_bus_message_unref(reply);
  reply = nullptr;
  std::optional<std::string> problem = problemOf(r, error, "isScriptLoaded");
  sd_bus_error_free(&error);
  if (problem) return problem;
  if (loaded) {
    r = sd_bus_call_method(bus, kKwinService, kScripting, kScriptingInterface, "unloadScript",
                           &error, nullptr, "s", kKwinScriptName);
    problem = problemOf(r, error, "unloadScript");
    sd_bus_error_free(&error);
    if (problem) return problem;
  }
  r = sd_bus_call_method(bus, kKwinService, kScripting, kScriptingInterface, "loadScript", &error,
                         nullptr, "ss", path.c_str(), kKwinScriptName);
  problem = problemOf(r, error, "loadScript");
  sd_bus_error_free(&error);
  if (problem) return problem;
  r = sd_bus_call_method(bus, kKwinService, kScripting, kScriptingInterface, "start", &error,
                         nullptr, "");
  problem = problemOf(r, error, "start");
  sd_bus_error_free(&error);
  return problem;
}

}  // namespace quorlvox::presence
