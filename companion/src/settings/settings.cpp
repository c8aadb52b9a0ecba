// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "options.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "sentences/agents/registry.h"
#include "settings/setting_table.h"
#include "settings/setting_values.h"
#include "system/problems.h"

namespace quorlvox::config {

using quorl::platform::lowered;
namespace {

// A settings file is a few dozen lines; anything far larger is no settings file.
constexpr size_t kMaxFileBytes = 64 * 1024;

// One pass of inih over the file's text. inih hands over neither line numbers nor section
// lines, so the reader below counts the lines and looks at each section line itself.
struct Reading {
  std::string path;
  std::string_view text;
  // Where the next line starts in `text`; readLine alone moves it, together with `line`.
  size_t next = 0;
  int line = 0;
  std::string_view rawLine;
  bool lineIgnored = false;            // too long to be read whole
  // An empty name is not the same as none: it stands for a section line without its "]", whose
  // keys are dropped without the message about a key before the first section.
  std::optional<std::string> section;  // none before the first section line
  bool sectionUsable = false;          // a known section, well written
  std::string lastKey;                 // the key the line before set, in this section
  // Lets loadSettings tell whether the line that inih complains of already has its message, so
  // that one bad line is not reported twice.
  std::vector<int> reportedLines;
  LoadedSettings loaded;

  void report(const std::string& message) {
    loaded.problems.push_back(path + ":" + std::to_string(line) + ": " + message);
    reportedLines.push_back(line);
  }
};

void readSectionLine(Reading& reading, std::string_view line) {
  // An indented line right below a section line goes on with nothing, so the key before the
  // section must be forgotten.
  reading.lastKey.clear();
  size_t close = line.find(']');
  if (close == std::string_view::npos) {
    reading.sectionUsable = false;
    reading.section = "";
    reading.report("expected \"]\" to end the section's name in " + quoted(line) +
                   "; the keys below it are ignored");
    return;
  }
  std::string name = lowered(line.substr(1, close - 1));
  // A name of spaces alone becomes empty here: erasing up to npos clears it, and the npos + 1 of
  // the next line wraps to 0.
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  reading.section = name;
  reading.sectionUsable = isKnownSection(name);
  if (!reading.sectionUsable) {
    std::string shown = quorlvox::config::quoted(name);
    // The quotes at both ends are cut off, since the brackets take their place: [sound] rather
    // than ["sound"].
    reading.report("unknown section [" + shown.substr(1, shown.size() - 2) + "] (expected " +
                   sectionNames() + "); its keys are ignored");
  }
}

// inih's reader: hands over one line at a time, as fgets would.
char* readLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<Reading*>(stream);
  if (reading.next >= reading.text.size()) return nullptr;
  size_t end = std::min(reading.text.find('\n', reading.next), reading.text.size());
  std::string_view line = reading.text.substr(reading.next, end - reading.next);
  // A last line without a newline puts this one past the end of the text, which the >= test at the
  // top takes as the end.
  reading.next = end + 1;
  ++reading.line;
  // The mark has to go before the search for "[" below, or the first section line would not be
  // recognised.
  if (reading.line == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a BOM
  reading.rawLine = line;
  // The two extra places are those fgets would need for the newline and the terminator. With a
  // buffer of 200, a line of 198 characters still fits and one of 199 is ignored.
  reading.lineIgnored = line.size() + 2 > static_cast<size_t>(size);
  if (reading.lineIgnored) {
    // inih is given an empty line instead of the first part of a long one, so no cut-off value is
    // set, and its count of lines stays equal to ours.
    reading.report("longer than " + std::to_string(size - 2) +
                   " characters, so ignored (a list can go on over indented lines)");
    buffer[0] = '\0';
    return buffer;
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  // inih takes an indented line after a key as more of that key's value, even one that
  // starts with "[".
  std::string_view start = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
  bool indented = start.size() != line.size();
  // Without a key before it, an indented "[" does start a section. After a key it is left to inih
  // as part of the value, for example a list item that begins with a bracket.
  if (start.starts_with('[') && (!indented || reading.lastKey.empty())) {
    readSectionLine(reading, start);
  }
  return buffer;
}

int onValue(void* user, const char* /*section*/, const char* name, const char* value) {
  auto& reading = *static_cast<Reading*>(user);
  // Every path returns 1, which inih takes as success; a 0 would make it count the line as an
  // error of its own, on top of the message given here.
  if (reading.lineIgnored) return 1;
  std::string key = lowered(name);
  bool indented = reading.rawLine.starts_with(' ') || reading.rawLine.starts_with('\t');
  // For a line that goes on with a value, inih passes the name of the key before it. An indented
  // first key, such as "  RATE=90" below [voice], finds `lastKey` empty and so counts as a new
  // key.
  bool more = indented && key == reading.lastKey;
  // Set before the checks below, so that it keeps in step with inih even for keys that are then
  // ignored.
  if (value) reading.lastKey = key;  // as inih, which goes on only with a "key = value"
  if (!reading.section) {
    reading.report("a key before the first [section]; ignored");
    return 1;
  }
  // The section line has had its message, which says that its keys are ignored, so they get none
  // of their own.
  if (!reading.sectionUsable) return 1;
  const std::string& section = *reading.section;
  if (!value) {
    reading.report("expected \"key = value\", a [section] or a comment, not " +
                   quoted(reading.rawLine) + "; ignored");
    return 1;
  }
  const SettingRow* row = findSetting(section, key);
  if (!row) {
    reading.report("[" + section + "] unknown key " + quoted(name) + " (expected " +
                   keysOf(section) + "); ignored");
    return 1;
  }
  std::string where = "[" + section + "] " + key + ": ";
  // The user's own key is passed as written, not lowered. An indented line that goes on skips this
  // branch and meets the test for lists below.
  if (row->applyKey && !more) {
    if (Problem problem = row->applyKey(name, value, reading.loaded.settings)) {
      reading.report(where + *problem);
    }
    return 1;
  }
  if (more && !row->takesList) {
    reading.report(where + "takes one value, and an indented line goes on with the line " +
                   "before; using " + row->show(reading.loaded.settings));
    return 1;
  }
  // `show` runs after `apply`, so the message names what is now in force: "rate = 20" after "rate
  // = 200" says "using 200", and "kinds = say, sya, claude" says "using say, claude".
  if (Problem problem = row->apply(value, more, reading.loaded.settings)) {
    reading.report(where + *problem + "; using " + row->show(reading.loaded.settings));
  }
  return 1;
}

// The file's bytes; none when it does not exist. Problems go to `reading`.
std::optional<std::string> fileText(Reading& reading) {
  // These messages carry no line number, as they concern the whole file. The caller gets the same
  // empty result as for a missing file, and only the message tells the two apart.
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    reading.loaded.problems.push_back(reading.path + ": " + why + "; using the defaults");
    return std::nullopt;
  };
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
  // regular file then refuses it.
  int fd = open(reading.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
  }
  struct stat info;
  std::string text;
  const char* problem = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a file";
  } else if (static_cast<size_t>(info.st_size) > kMaxFileBytes) {
    problem = "is larger than 64 KiB";
  } else {
    // One byte more than the limit, so that a file that grows after fstat is still noticed:
    // reading 65537 bytes shows that it is over 65536.
    text.resize(kMaxFileBytes + 1);
    size_t size = 0;
    while (size < text.size()) {
      ssize_t got = read(fd, text.data() + size, text.size() - size);
      // A signal may interrupt the read before it gets anything; it is tried again. A short read
      // just goes round the loop, and 0 means the end of the file.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) problem = "cannot be read";
      if (got <= 0) break;
      size += static_cast<size_t>(got);
    }
    if (size > kMaxFileBytes) problem = "is larger than 64 KiB";
    text.resize(size);
  }
  // Problems found after the open wait in `problem` until here, so that the descriptor is closed
  // on each path.
  close(fd);
  if (problem) return fail(problem);
  return text;
}

}  // namespace

std::optional<std::string> settingsFilePath() {
  const auto config = quorl::platform::xdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config + "/quorlvox/quorlvox.conf";
}

LoadedSettings loadSettings(const std::string& path) {
  Reading reading;
  reading.path = path;
  std::optional<std::string> text = fileText(reading);
  if (!text) return std::move(reading.loaded);
  // A view into the local `text`, which therefore has to live until the parse is over.
  reading.text = *text;

  // The same for every file quorlvox reads: lists may go on over indented lines, and a
  // line without "=" reaches the handler, which reports it.
  ini_allow_multiline = true;
  // These switches are global variables of inih, so they hold for later parses in the process too.
  ini_allow_no_value = true;
  ini_stop_on_first_error = false;
  // The same Reading goes in as the stream and as the handler's data; that is how onValue knows
  // the line and section readLine has just seen.
  int result = ini_parse_stream(readLine, &reading, onValue, &reading);
  // A positive result is the number of the first line inih could not take. For "[voice"
  // readSectionLine has already reported it, so nothing is added.
  if (result > 0 && std::find(reading.reportedLines.begin(), reading.reportedLines.end(), result) ==
                        reading.reportedLines.end()) {
    // The count stands at the last line by now; it is set back so that the message names the right
    // one.
    reading.line = result;
    reading.report("not understood; ignored");
  } else if (result < 0) {
    reading.loaded.problems.push_back(path + ": could not be read whole; some keys were not read");
  }
  return std::move(reading.loaded);
}

sentences::Speaking speakingOf(const Settings& settings) {
  // The result points to the `pronounce` of the settings passed in, so those settings must outlive
  // it.
  return {.voice = {.rate = settings.rate, .pitch = settings.pitch, .volume = settings.volume},
          .english = speech::speaksEnglish(
              speech::speakerFor(settings.engine, settings.voice, !settings.wavFolder.empty())),
          .pronounce = &settings.pronounce};
}

bool isQuietAt(const Settings& settings, int minuteOfDay) {
  return std::any_of(
      settings.quietHours.begin(), settings.quietHours.end(), [&](const QuietHours& hours) {
        // For 22:00-07:30, from is 1320 and to is 450: minute 1320 and minute 449 are quiet, 450
        // is not. An end of 1440 ("24:00") takes in the last minute, 1439.
        return hours.from < hours.to ? minuteOfDay >= hours.from && minuteOfDay < hours.to
                                     : minuteOfDay >= hours.from || minuteOfDay < hours.to;
      });
}

bool isQuietAt(const Settings& settings, std::time_t when) {
  std::tm local{};
  // When the local time cannot be worked out, the sentence is said rather than kept back.
  if (!localtime_r(&when, &local)) return false;
  return isQuietAt(settings, local.tm_hour * 60 + local.tm_min);
}

bool wantsDesktopNotification(const Settings& settings, bool permissionRequest) {
  return settings.notifications == Settings::DesktopNotifications::kAll ||
         (settings.notifications == Settings::DesktopNotifications::kPermissionRequests &&
          permissionRequest);
}

LoadedSettings settingsInForce(const Settings& file, const Options& options) {
  LoadedSettings inForce{file, {}};
  for (const GivenSetting& given : options.settings) {
    // `more` is false, so a list given here replaces the file's. Values are tried one after
    // another on the settings so far, so an earlier option can decide whether a later one is
    // accepted.
    if (Problem problem = given.row->apply(given.value, false, inForce.settings)) {
      inForce.problems.push_back(std::string(given.from) + ": " + *problem + "; using " +
                                 given.row->show(inForce.settings));
    }
  }
  if (options.chatty) {
    // The events each agent's table marks as chatty: its prompts and tool starts.
    for (const agents::Agent* agent : agents::allAgents()) {
      // The events are added to those the file chose; one that is already in the set changes
      // nothing.
      for (std::string& event : agents::eventNames(*agent, &agents::HookSentence::chatty)) {
        inForce.settings.sentences.agentEvents[std::string(agent->key)].insert(std::move(event));
      }
    }
  }
  return inForce;
}

LoadedSettings readSettingsInForce(const Options& options) {
  LoadedSettings read;
  // Keeps the defaults when there is no folder for the file, and the options are then laid over
  // those.
  Settings file;
  if (std::optional<std::string> path = settingsFilePath()) {
    LoadedSettings loaded = loadSettings(*path);
    for (const std::string& problem : loaded.problems) {
      sys::reportProblem(problem);
      // The reported message goes without the fix; only the returned one carries it. The file's
      // problems and the options' are gone through apart because their fixes differ.
      read.problems.push_back(problem + ". Fix: " + kBadLineFix);
    }
    file = std::move(loaded.settings);
  }
  LoadedSettings inForce = settingsInForce(file, options);
  for (const std::string& problem : inForce.problems) {
    sys::reportProblem(problem);
    read.problems.push_back(problem + ". Fix: " + kAgainstOptionFix);
  }
  read.settings = std::move(inForce.settings);
  return read;
}

}  // namespace quorlvox::config
