// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/watch/desktop_watch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "control/bus_query.h"
#include "daemon/companion.h"
#include "daemon/recap.h"
#include "platform/clock.h"
#include "system/handles.h"

namespace quorlvox::daemon {
namespace {

// Follows the desktop's signs of do-not-disturb, screen lock and idleness over D-Bus and merges
// them into three states for the companion. Each row of kSources gets a SourceState: start() adds
// its matches, read() asks for its value, and the handlers bring replies and signals to set(),
// which weighs all sources together and passes on only changes. The logind rows wait until
// findSession has led to a session. The watch sends its calls without waiting for the answers,
// while findDesktopSources asks the same rows one after another, waits for each, and lists those
// that answer.
enum class Tells { kDoNotDisturb, kLocked, kIdle };

// How a source tells its boolean.
enum class Shape {
  kProperty,      // a property, read with Get and followed by PropertiesChanged
  kActiveSignal,  // the screensaver interfaces: GetActive() and ActiveChanged(b)
  kPortalSetting, // a GSettings key through xdg-desktop-portal: Read and SettingChanged
  kIdleMonitor,   // GNOME's idle monitor: an idle watch, then a user-active watch
};

struct SourceRow {
  Tells tells;
  Shape shape;
  const char* name;  // as --check says it
  bool systemBus;
  const char* service;
  const char* path;       // none: the user's logind session, found at start
  const char* interface;  // kPortalSetting: the GSettings schema
  const char* member;     // the property, the signal, or the GSettings key
  bool inverted;          // the value tells the opposite (show-banners off: do not disturb)
};

// Several rows may tell the same thing, and one that is true is enough for set(). Two rows share
// org.freedesktop.Notifications: a daemon without the row's property answers with an error, and
// that row simply has no value.
constexpr SourceRow kSources[] = {
    {Tells::kDoNotDisturb, Shape::kProperty, "KDE Plasma's do-not-disturb (Inhibited)", false,
     "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
     "org.freedesktop.Notifications", "Inhibited", false},
    {Tells::kDoNotDisturb, Shape::kProperty, "dunst's pause (paused)", false,
     "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.dunstproject.cmd0",
     "paused", false},
    {Tells::kDoNotDisturb, Shape::kPortalSetting,
     "GNOME's do-not-disturb (show-banners, through xdg-desktop-portal)", false,
     "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.gnome.desktop.notifications", "show-banners", true},
    {Tells::kLocked, Shape::kProperty, "logind's LockedHint", true, "org.freedesktop.login1",
     nullptr, "org.freedesktop.login1.Session", "LockedHint", false},
    {Tells::kIdle, Shape::kProperty, "logind's IdleHint", true, "org.freedesktop.login1", nullptr,
     "org.freedesktop.login1.Session", "IdleHint", false},
    {Tells::kLocked, Shape::kActiveSignal, "org.freedesktop.ScreenSaver", false,
     "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "ActiveChanged", false},
    {Tells::kLocked, Shape::kActiveSignal, "org.gnome.ScreenSaver", false, "org.gnome.ScreenSaver",
     "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", false},
    {Tells::kIdle, Shape::kIdleMonitor, "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)", false,
     "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "WatchFired", false},
};

// Input after at least this long without any is a return.
constexpr std::uint64_t kIdleMilliseconds = 5 * 60 * 1000;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

// An empty result means that the message could not be made; callers test for it before appending
// arguments.
sys::BusMessage newCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                        const char* member) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, service, path, interface, member) < 0) return {};
  sys::BusMessage call(raw);
  // Asking must not start a service (a notification daemon, a portal before the session).
  sd_bus_message_set_auto_start(call.get(), 0);
  return call;
}

// A boolean, inside as many variants as a portal wraps it in.
std::optional<bool> readBool(sd_bus_message* message) {
  // Each turn enters one variant or reads the boolean: a bare boolean takes one turn, a property
  // from Get two, a variant within a variant three. Deeper nesting than four turns reach counts as
  // no value.
  for (int depth = 0; depth < 4; ++depth) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, &type, &contents) <= 0) return std::nullopt;
    if (type == 'b') {
      int value = 0;
      if (sd_bus_message_read_basic(message, 'b', &value) < 0) return std::nullopt;
      return value != 0;
    }
    // A type other than a boolean or a variant gives none, which callers keep apart from false.
    if (type != 'v' || sd_bus_message_enter_container(message, 'v', contents) < 0) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The arguments of a call, appended in `append`, sent without waiting.
template <typename Append>
void callAsync(sd_bus* bus, sys::BusSlot& slot, const SourceRow& row, const char* path,
               const char* interface, const char* member, sd_bus_message_handler_t handler,
               void* data, Append append) {
  // Letting go of the slot cancels a call still under way, so a source has at most one question
  // open and a late answer to an older one cannot overwrite the newer.
  slot.reset();
  sys::BusMessage call = newCall(bus, row.service, path, interface, member);
  // `append` runs before this function returns, so the callers' lambdas may capture their locals
  // by reference. When it fails nothing is sent, and the source keeps the value it had.
  if (!call || append(call.get()) < 0) return;
  sd_bus_slot* raw = nullptr;
  if (sd_bus_call_async(bus, &raw, call.get(), handler, data, 0) >= 0) slot.reset(raw);
}

void addMatch(sd_bus* bus, sys::BusSlot& slot, const std::string& rule,
              sd_bus_message_handler_t handler, void* data) {
  // The old match ends here, so start() can run again for a source after a change of session
  // without signals of the former one still coming in.
  slot.reset();
  sd_bus_slot* raw = nullptr;
  if (sd_bus_add_match_async(bus, &raw, rule.c_str(), handler, nullptr, data) >= 0) slot.reset(raw);
}

}  // namespace

// The handlers get the address of a SourceState as their data, so it must not move once start()
// has run for it.
struct SourceState {
  DesktopWatch* watch = nullptr;
  const SourceRow* row = nullptr;
  std::optional<bool> value;  // none: the service is not running or cannot tell
  double since = 0;           // idle: when the last input was, seconds since 1970
  // The match on the service's owner, the match on its changes, and the one call under way.
  sys::BusSlot owner, signal, call;
  // Zero means that no such watch is set; onRead goes by it to tell which of the two calls it has
  // the reply to.
  std::uint32_t idleWatch = 0, activeWatch = 0;  // the idle monitor's
};

struct DesktopWatch {
  explicit DesktopWatch(Companion& companion) : companion(companion) {}

  sd_bus* busOf(const SourceRow& row) const { return row.systemBus ? system.get() : companion.bus; }
  void start(SourceState& source);
  void read(SourceState& source);
  void set(SourceState& source, std::optional<bool> value, double since);
  void findSession();
  void useSession(const char* path);

  Companion& companion;
  // Declared before the slots and the sources, so it is destroyed after them.
  sys::Bus system;
  std::string session;  // the object path of the user's logind session; empty: none found
  // Kept from the reply to GetUser, so that later searches ask this object for its session
  // directly.
  std::string user;     // the user's logind object
  sys::BusSlot sessionCall, userChanged;
  std::vector<SourceState> sources;
  // The merged states as last passed on; set() compares with them to find a change.
  bool doNotDisturb = false, locked = false, idle = false;
};

namespace {

// Takes the replies to everything callAsync sends: Get, GetActive, Read, and the two calls that
// add a watch to the idle monitor.
int onRead(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  source.call.reset();
  const SourceRow& row = *source.row;
  const double now = quorl::platform::currentTimeSince1970();
  // An error comes when the service is not running, as newCall forbids starting it, or when it
  // lacks the property. The value is then unknown, and set() does not count it as true.
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    source.watch->set(source, std::nullopt, now);
    return 0;
  }
  if (row.shape == Shape::kIdleMonitor) {
    std::uint32_t id = 0;
    if (sd_bus_message_read(reply, "u", &id) < 0) return 0;
    // The reply to AddIdleWatch comes first; AddUserActiveWatch follows each idle time.
    if (source.idleWatch == 0) {
      source.idleWatch = id;
      // The reply shows that the monitor is there but not whether the person is idle, so they
      // count as active until the watch fires.
      source.watch->set(source, false, now);
    } else {
      source.activeWatch = id;
    }
    return 0;
  }
  std::optional<bool> value = readBool(reply);
  // Only a known value is turned round: show-banners true gives do-not-disturb false, while an
  // unreadable one stays none.
  if (value && row.inverted) value = !*value;
  source.watch->set(source, value, now);
  return 0;
}

int onOwner(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0) return 0;
  // The watch ids were given by the former owner of the name and mean nothing to the next one.
  source.idleWatch = source.activeWatch = 0;
  if (after != nullptr && *after != '\0') {
    source.watch->read(source);
  } else {
    // The service went. Its last value is dropped, or a screensaver that ended while active would
    // keep the person away for good.
    source.watch->set(source, std::nullopt, quorl::platform::currentTimeSince1970());
  }
  return 0;
}

// PropertiesChanged(s interface, a{sv} changed, as invalidated): the row's property, and
// logind's IdleSinceHint beside IdleHint.
int onProperties(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  const SourceRow& row = *source.row;
  const char* interface = nullptr;
  // The interface is compared because its properties alone are meant: the same name on another
  // interface of the object is not this row's.
  if (sd_bus_message_read(message, "s", &interface) < 0 ||
      std::string_view(interface) != row.interface ||
      sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
    return 0;
  }
  std::optional<bool> value;
  std::uint64_t idleSince = 0;
  // The properties may come in any order, so both values are gathered here and set() is called
  // only after the loop, when IdleSinceHint is known if it was sent.
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) < 0) return 0;
    const std::string_view property = name;
    int r = 0;
    // The type is checked before reading; a property of the right name but another type falls
    // through to the skip and leaves the rest readable.
    if (property == row.member && sd_bus_message_verify_type(message, 'v', "b") > 0) {
      int on = 0;
      r = sd_bus_message_read(message, "v", "b", &on);
      if (r >= 0) value = on != 0;
    } else if (property == "IdleSinceHint" && sd_bus_message_verify_type(message, 'v', "t") > 0) {
      r = sd_bus_message_read(message, "v", "t", &idleSince);
    } else {
      r = sd_bus_message_skip(message, "v");
    }
    if (r < 0 || sd_bus_message_exit_container(message) < 0) return 0;
  }
  if (sd_bus_message_exit_container(message) < 0) return 0;
  bool invalidated = false;
  // The second list names properties that changed without their new value being sent.
  if (sd_bus_message_enter_container(message, 'a', "s") > 0) {
    const char* name = nullptr;
    while (sd_bus_message_read(message, "s", &name) > 0) invalidated |= std::string_view(name) == row.member;
  }
  const double now = quorl::platform::currentTimeSince1970();
  if (value) {
    // IdleSinceHint counts microseconds, so 1767312000000000 becomes 1767312000 seconds. Without
    // it the moment of the signal is taken.
    source.watch->set(source, *value != row.inverted,
                      idleSince > 0 ? static_cast<double>(idleSince) / 1e6 : now);
  } else if (invalidated) {
    // The signal told of a change but not of the value, so it is asked for with Get.
    source.watch->read(source);
  }
  return 0;
}

int onActiveChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  // A signal without a readable boolean changes nothing; the last known value stands.
  if (std::optional<bool> active = readBool(message)) {
    source.watch->set(source, *active, quorl::platform::currentTimeSince1970());
  }
  return 0;
}

int onSettingChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  const SourceRow& row = *source.row;
  const char* schema = nullptr;
  const char* key = nullptr;
  // Reading the two strings also moves the message on to the variant that readBool takes next.
  if (sd_bus_message_read(message, "ss", &schema, &key) < 0 ||
      std::string_view(schema) != row.interface || std::string_view(key) != row.member) {
    return 0;
  }
  if (std::optional<bool> value = readBool(message)) {
    source.watch->set(source, *value != row.inverted, quorl::platform::currentTimeSince1970());
  }
  return 0;
}

int onWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& source = *static_cast<SourceState*>(data);
  std::uint32_t id = 0;
  // An id of 0 is refused because 0 marks an unset watch here and would match one.
  if (sd_bus_message_read(message, "u", &id) < 0 || id == 0) return 0;
  const double now = quorl::platform::currentTimeSince1970();
  if (id == source.idleWatch) {
    // The watch fires after 300 seconds without input, so the last input lies that far back: fired
    // at 1000, the absence began at 700.
    source.watch->set(source, true, now - static_cast<double>(kIdleMilliseconds) / 1000);
    // The reply goes to onRead as well, which finds idleWatch set and so stores this id as
    // activeWatch.
    callAsync(source.watch->companion.bus, source.call, *source.row, source.row->path,
              source.row->interface, "AddUserActiveWatch", onRead, &source,
              [](sd_bus_message*) { return 0; });
  } else if (id == source.activeWatch) {
    // This watch has served its one idle time. The idle watch is kept, and the next time it fires
    // a new one is asked for.
    source.activeWatch = 0;
    source.watch->set(source, false, now);
  }
  return 0;
}

int onUserDisplay(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  watch.sessionCall.reset();
  const char* id = nullptr;
  const char* path = nullptr;
  // The path "/" stands for no session. The logind rows then stay as they are until the user
  // object changes and findSession runs again.
  if (sd_bus_message_is_method_error(reply, nullptr) ||
      sd_bus_message_enter_container(reply, 'v', "(so)") < 0 ||
      sd_bus_message_read(reply, "(so)", &id, &path) < 0 || std::string_view(path) == "/") {
    return 0;
  }
  watch.useSession(path);
  return 0;
}

int onUser(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  watch.sessionCall.reset();
  const char* path = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "o", &path) < 0) {
    return 0;
  }
  // From now on findSession asks this object for its Display in place of calling GetUser again.
  watch.user = path;
  // A session that starts later (quorlvox runs from login on) becomes the user's display.
  addMatch(watch.system.get(), watch.userChanged,
           std::string("type='signal',sender='") + kLogind + "',path='" + watch.user +
               "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
               "arg0='org.freedesktop.login1.User'",
           [](sd_bus_message*, void* data, sd_bus_error*) {
             // Runs on a change of any of the user's properties, not of Display alone; useSession
             // drops the answer when the session is the same.
             static_cast<DesktopWatch*>(data)->findSession();
             return 0;
           },
           &watch);
  // Asked only after the match is added, so a session that appears in between is caught by the
  // signal.
  watch.findSession();
  return 0;
}

// Answers for the session named by XDG_SESSION_ID. This one is looked up once, since only onUser
// adds the match that runs findSession again.
int onSession(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  watch.sessionCall.reset();
  const char* path = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "o", &path) < 0) {
    return 0;
  }
  watch.useSession(path);
  return 0;
}

}  // namespace

// Finds the session in one of three ways: by XDG_SESSION_ID if it is set; else through GetUser,
// whose reply brings the user object and leads back here; else, with that object known, through
// its Display property. The path found ends up in useSession.
void DesktopWatch::findSession() {
  if (!system) return;
  sd_bus_slot* raw = nullptr;
  int r = -1;
  if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
    r = sd_bus_call_method_async(system.get(), &raw, kLogind, kLogindPath,
                                 "org.freedesktop.login1.Manager", "GetSession", onSession, this,
                                 "s", id);
  } else if (user.empty()) {
    r = sd_bus_call_method_async(system.get(), &raw, kLogind, kLogindPath,
                                 "org.freedesktop.login1.Manager", "GetUser", onUser, this, "u",
                                 static_cast<std::uint32_t>(::getuid()));
  } else {
    r = sd_bus_call_method_async(system.get(), &raw, kLogind, user.c_str(),
                                 "org.freedesktop.DBus.Properties", "Get", onUserDisplay, this,
                                 "ss", "org.freedesktop.login1.User", "Display");
  }
  // A newer search replaces one still under way, and a call that could not be sent leaves the slot
  // empty.
  sessionCall.reset(r >= 0 ? raw : nullptr);
}

// The logind rows follow this session from now on (again only when it is another one).
void DesktopWatch::useSession(const char* path) {
  // Starting again for the same path would only renew the same matches and repeat the same
  // questions.
  if (session == path) return;
  session = path;
  for (SourceState& source : sources) {
    if (source.row->path == nullptr) start(source);
  }
}

// Adds the matches for one source and then reads it. It may run again for a logind source, as
// addMatch and callAsync replace what the slots held.
void DesktopWatch::start(SourceState& source) {
  const SourceRow& row = *source.row;
  sd_bus* bus = busOf(row);
  const std::string path = row.path != nullptr ? row.path : session;
  // A logind row has no path before a session is found, and a missing bus has nothing to ask. The
  // source keeps no value, which set() treats as not true.
  if (bus == nullptr || path.empty()) return;
  const std::string sender = std::string("type='signal',sender='") + row.service + "',path='" + path + "',";
  // Sent by the bus itself, this tells when the service comes or goes, so a source that is not
  // there yet is read as soon as it starts.
  addMatch(bus, source.owner,
           std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
               row.service + "'",
           onOwner, &source);
  switch (row.shape) {
    case Shape::kProperty:
      addMatch(bus, source.signal,
               sender + "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                        "arg0='" + row.interface + "'",
               onProperties, &source);
      break;
    case Shape::kActiveSignal:
      addMatch(bus, source.signal,
               sender + "interface='" + row.interface + "',member='" + row.member + "'",
               onActiveChanged, &source);
      break;
    case Shape::kPortalSetting:
      addMatch(bus, source.signal,
               sender + "interface='org.freedesktop.portal.Settings',member='SettingChanged',arg0='" +
                   row.interface + "',arg1='" + row.member + "'",
               onSettingChanged, &source);
      break;
    case Shape::kIdleMonitor:
      addMatch(bus, source.signal,
               sender + "interface='" + row.interface + "',member='" + row.member + "'",
               onWatchFired, &source);
      break;
  }
  // Read after the matches are added: a change in between then comes as a signal instead of being
  // missed.
  read(source);
}

// Asks for the present value; the answer comes to onRead. Called by start(), by onOwner for a new
// owner, and by onProperties for a change sent without its value.
void DesktopWatch::read(SourceState& source) {
  const SourceRow& row = *source.row;
  sd_bus* bus = busOf(row);
  const std::string path = row.path != nullptr ? row.path : session;
  if (bus == nullptr || path.empty()) return;
  switch (row.shape) {
    case Shape::kProperty:
      callAsync(bus, source.call, row, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                onRead, &source,
                [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", row.interface, row.member); });
      break;
    case Shape::kActiveSignal:
      callAsync(bus, source.call, row, path.c_str(), row.interface, "GetActive", onRead, &source,
                [](sd_bus_message*) { return 0; });
      break;
    case Shape::kPortalSetting:
      callAsync(bus, source.call, row, path.c_str(), "org.freedesktop.portal.Settings", "Read",
                onRead, &source,
                [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", row.interface, row.member); });
      break;
    case Shape::kIdleMonitor:
      // onRead must take the next id for the idle watch's, which it does only while idleWatch is
      // 0.
      source.idleWatch = source.activeWatch = 0;
      // The argument type t is read as 64 bits, so the number passed has to be a std::uint64_t, as
      // kIdleMilliseconds is.
      callAsync(bus, source.call, row, path.c_str(), row.interface, "AddIdleWatch", onRead, &source,
                [](sd_bus_message* m) { return sd_bus_message_append(m, "t", kIdleMilliseconds); });
      break;
  }
}

// Stores one source's value and then works out all three states from every source, so one that
// falls back to false or unknown does not hide another that is still true.
void DesktopWatch::set(SourceState& source, std::optional<bool> value, double since) {
  // Only the step from false or unknown to true sets the time; a repeated true keeps the first
  // one, and so the start of the absence.
  if (value && *value && !(source.value && *source.value)) source.since = since;
  source.value = value;
  const double now = quorl::platform::currentTimeSince1970();
  bool told[3] = {false, false, false};
  double idleSince = now;
  for (const SourceState& each : sources) {
    if (!each.value || !*each.value) continue;
    // The index is the order of Tells: 0 do-not-disturb, 1 locked, 2 idle. The tests below use
    // these numbers, so a change of that order must be made in both places.
    told[static_cast<int>(each.row->tells)] = true;
    // The earliest start wins: with two idle sources since 700 and 760, the absence began at 700.
    if (each.row->tells == Tells::kIdle) idleSince = std::min(idleSince, each.since);
  }
  if (told[0] != doNotDisturb) {
    doNotDisturb = told[0];
    // The companion learns of do-not-disturb whatever the settings say; followDoNotDisturb decides
    // only whether it also counts as being away.
    companion.doNotDisturb = doNotDisturb;
    noteAway(companion, presence::Away::kDoNotDisturb,
             doNotDisturb && companion.settings.presence.followDoNotDisturb, now);
  }
  if (told[1] != locked) {
    locked = told[1];
    noteAway(companion, presence::Away::kLocked, locked, now);
  }
  if (told[2] != idle) {
    idle = told[2];
    // The start is dated back to the last input, so that what was said in the idle minutes belongs
    // to the absence; the end is dated now.
    noteAway(companion, presence::Away::kIdle, idle, idle ? idleSince : now);
  }
}

// Deletes where DesktopWatch is complete, which the handle's own header need not know.
void EndDesktopWatch::operator()(DesktopWatch* watch) const { delete watch; }

DesktopWatchHandle watchDesktop(Companion& companion) {
  DesktopWatchHandle watch(new DesktopWatch(companion));
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) >= 0) {
    watch->system.reset(raw);
    // Replies and signals are handled only through the loop, so a system bus that cannot join it
    // is dropped, and the logind rows then stay without a value.
    if (sd_bus_attach_event(raw, companion.loop, SD_EVENT_PRIORITY_NORMAL) < 0) watch->system.reset();
  }
  // Sized once, before the first start(): the handlers keep pointers to the elements, and growing
  // the vector later would move them away.
  watch->sources.resize(std::size(kSources));
  for (std::size_t i = 0; i < std::size(kSources); ++i) {
    watch->sources[i].watch = watch.get();
    watch->sources[i].row = &kSources[i];
  }
  for (SourceState& source : watch->sources) {
    // Rows without a path are logind's; useSession starts them when a session is found.
    if (source.row->path != nullptr) watch->start(source);
  }
  watch->findSession();
  return watch;
}

// Needs no running watch: it opens buses of its own, asks each row once and waits for the reply,
// so it should not be called where the loop must not be held up.
std::vector<FoundSource> findDesktopSources(bool sessionAnswers) {
  std::vector<FoundSource> found;
  sd_bus* rawSession = nullptr;
  sd_bus* rawSystem = nullptr;
  // With `sessionAnswers` false the session bus is not even opened, and its rows drop out below
  // for want of a reply.
  sys::Bus sessionBus(sessionAnswers && sd_bus_open_user(&rawSession) >= 0 ? rawSession : nullptr);
  sys::Bus systemBus(sd_bus_open_system(&rawSystem) >= 0 ? rawSystem : nullptr);
  const auto ask = [](sd_bus* bus, const char* service, const char* path, const char* interface,
                      const char* member, auto append) -> control::CallResult {
    // A missing bus, a message that could not be made and a call without an answer all end in a
    // result without a reply, so one test below covers them.
    if (bus == nullptr) return {};
    sys::BusMessage call = newCall(bus, service, path, interface, member);
    if (!call || append(call.get()) < 0) return {};
    return control::callWithDeadline(bus, call.get());
  };
  std::string session;
  // The same three steps as in findSession, but waited for: XDG_SESSION_ID, else the user object
  // and its Display.
  if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
    control::CallResult result = ask(systemBus.get(), kLogind, kLogindPath, "org.freedesktop.login1.Manager",
                                     "GetSession", [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", id); });
    const char* path = nullptr;
    if (result.reply && sd_bus_message_read(result.reply.get(), "o", &path) >= 0) session = path;
  } else {
    control::CallResult user = ask(systemBus.get(), kLogind, kLogindPath, "org.freedesktop.login1.Manager",
                                   "GetUser", [](sd_bus_message* m) {
                                     return sd_bus_message_append(m, "u", static_cast<std::uint32_t>(::getuid()));
                                   });
    const char* userPath = nullptr;
    if (user.reply && sd_bus_message_read(user.reply.get(), "o", &userPath) >= 0) {
      const std::string userObject = userPath;
      control::CallResult display =
          ask(systemBus.get(), kLogind, userObject.c_str(), "org.freedesktop.DBus.Properties", "Get",
              [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.freedesktop.login1.User", "Display"); });
      const char* id = nullptr;
      const char* path = nullptr;
      // Display comes as a variant holding an id and a path, and "/" again means that the user has
      // no such session.
      if (display.reply && sd_bus_message_read(display.reply.get(), "v", "(so)", &id, &path) >= 0 &&
          std::string_view(path) != "/") {
        session = path;
      }
    }
  }
  for (const SourceRow& row : kSources) {
    sd_bus* bus = row.systemBus ? systemBus.get() : sessionBus.get();
    const std::string path = row.path != nullptr ? row.path : session;
    // Without a session the logind rows have no object to ask and are left out.
    if (path.empty()) continue;
    control::CallResult result;
    switch (row.shape) {
      case Shape::kProperty:
        result = ask(bus, row.service, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                     [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", row.interface, row.member); });
        break;
      case Shape::kActiveSignal:
        result = ask(bus, row.service, path.c_str(), row.interface, "GetActive",
                     [](sd_bus_message*) { return 0; });
        break;
      case Shape::kPortalSetting:
        result = ask(bus, row.service, path.c_str(), "org.freedesktop.portal.Settings", "Read",
                     [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", row.interface, row.member); });
        break;
      case Shape::kIdleMonitor:
        // A Ping shows that the service runs without adding a watch to it, as AddIdleWatch would.
        result = ask(bus, row.service, path.c_str(), "org.freedesktop.DBus.Peer", "Ping",
                     [](sd_bus_message*) { return 0; });
        break;
    }
    if (!result.reply) continue;
    // A reply alone is not enough: it must hold a boolean the watch could use. The idle monitor is
    // exempt, because the reply to a Ping is empty.
    if (row.shape != Shape::kIdleMonitor && !readBool(result.reply.get())) continue;
    const char* tells = row.tells == Tells::kDoNotDisturb ? "do not disturb"
                        : row.tells == Tells::kLocked     ? "screen lock"
                                                          : "idle";
    found.push_back({tells, row.name + (row.path == nullptr ? " of session " + path : std::string())});
  }
  return found;
}

}  // namespace quorlvox::daemon
