// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "daemon/mute.h"
#include "platform/text.h"
#include "settings/setting_table.h"
#include "system/unix_socket.h"

namespace quorlvox {
namespace {

std::optional<long> positiveNumber(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// The minutes of --mute, 0 (until unmuted) to kMaxMuteMinutes; none for any other word. A
// number past the bound is refused, never wrapped around.
std::optional<long> muteMinutes(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && value >= 0 &&
      value <= daemon::kMaxMuteMinutes) {
    return value;
  }
  return std::nullopt;
}

std::string muteMinutesExpected() {
  return "a whole number of minutes from 0 (until --unmute) to " +
         std::to_string(daemon::kMaxMuteMinutes) + " (366 days)";
}

// A folder as the shell gives it: a relative one is the working folder's (where the
// settings file, read by a quorlvox that may start anywhere, takes absolute ones only).
std::string folderFromHere(std::string folder) {
  if (folder.starts_with('/')) return folder;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? folder : (here / folder).string();
}

// The command line's value for a row; an earlier one for the same row gives way.
void give(Options& options, const config::SettingRow* row, std::string value, const char* from) {
  std::erase_if(options.settings, [&](const GivenSetting& given) { return given.row == row; });
  options.settings.push_back({row, std::move(value), from});
}

// One option that is no setting: its name, whether a value follows, and what it sets;
// false when the value is unusable. An optional value is taken when the next word is no
// option; without one, `apply` is given the empty text. A refused value is told with what
// `expected` gives, when there is that, in place of the usage text.
struct Option {
  std::string_view name;
  bool takesValue;
  bool (*apply)(Options& options, const char* value);
  bool valueOptional = false;
  std::string (*expected)() = nullptr;
};

constexpr Option kOptions[] = {
    {"--check", false, [](Options& o, const char*) { return o.mode = Mode::kCheck, true; }},
    {"--help", false, [](Options& o, const char*) { return o.mode = Mode::kHelp, true; }},
    {"--version", false, [](Options& o, const char*) { return o.mode = Mode::kVersion, true; }},
    {"--verbose", false, [](Options& o, const char*) { return o.verbose = true; }},
    {"--chatty", false, [](Options& o, const char*) { return o.chatty = true; }},
    {"--pace", false, [](Options& o, const char*) { return o.pace = true; }},
    {"--relay", true,
     [](Options& o, const char* v) {
       o.mode = Mode::kRelay;
       o.relaySocket = v;
       return sys::fitsSocketAddress(v);
     }},
    {"--quit-after", true,
     [](Options& o, const char* v) { return (o.quitAfter = positiveNumber(v)).has_value(); }},
    {"--mute", true,
     [](Options& o, const char* v) {
       o.mode = Mode::kMute;
       if (*v == '\0') return o.muteMinutes = 0, true;
       auto minutes = muteMinutes(v);
       o.muteMinutes = minutes.value_or(0);
       return minutes.has_value();
     },
     true, muteMinutesExpected},
    {"--unmute", false, [](Options& o, const char*) { return o.mode = Mode::kUnmute, true; }},
    {"--skip", false, [](Options& o, const char*) { return o.mode = Mode::kSkip, true; }},
    {"--read-last", true,
     [](Options& o, const char* v) {
       o.mode = Mode::kReadLast;
       o.readProject = v;
       return true;
     },
     true},
    {"--reload", false, [](Options& o, const char*) { return o.mode = Mode::kReload, true; }},
    {"--quit", false, [](Options& o, const char*) { return o.mode = Mode::kQuit, true; }},
    {"--status", false, [](Options& o, const char*) { return o.mode = Mode::kStatus, true; }},
    {"--recap", false, [](Options& o, const char*) { return o.mode = Mode::kRecap, true; }},
};

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (const config::SettingRow* row = config::settingOfOption(arg)) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "quorlvox: unusable option '%s'\n%s", argv[i], kUsageText);
        return std::nullopt;
      }
      std::string value = argv[++i];
      give(options, row, arg == "--wav" ? folderFromHere(value) : value, row->option);
      continue;
    }
    const Option* option = nullptr;
    for (const Option& known : kOptions) {
      if (known.name == arg) option = &known;
    }
    const char* value = option && option->takesValue && i + 1 < argc ? argv[i + 1] : nullptr;
    const bool valueGiven = value != nullptr && !(option->valueOptional && value[0] == '-');
    if (option && option->valueOptional && !valueGiven) value = "";
    if (option == nullptr || (option->takesValue && value == nullptr) ||
        !option->apply(options, value)) {
      if (option != nullptr && option->expected != nullptr && value != nullptr) {
        std::fprintf(stderr, "quorlvox: %s takes %s, not '%s'\n", argv[i],
                     option->expected().c_str(), quorl::platform::shownText(value, 40).c_str());
      } else {
        std::fprintf(stderr, "quorlvox: unusable option '%s'\n%s", argv[i], kUsageText);
      }
      return std::nullopt;
    }
    if (valueGiven) ++i;
  }
  const config::SettingRow* wav = config::settingOfOption("--wav");
  const bool wavGiven =
      std::any_of(options.settings.begin(), options.settings.end(),
                  [&](const GivenSetting& setting) { return setting.row == wav; });
  if (const char* folder = std::getenv(kWavDirVariable);
      !wavGiven && folder != nullptr && folder[0] != '\0') {
    give(options, wav, folderFromHere(folder), kWavDirVariable);
  }
  // In the table's order, so that a voice is judged by the engine given with it, however
  // the two are written.
  std::sort(options.settings.begin(), options.settings.end(),
            [](const GivenSetting& a, const GivenSetting& b) {
              return std::less<const config::SettingRow*>()(a.row, b.row);
            });
  config::Settings settings;
  for (const GivenSetting& setting : options.settings) {
    if (config::Problem problem = setting.row->apply(setting.value, false, settings)) {
      std::fprintf(stderr, "quorlvox: %s: %s\n", setting.from, problem->c_str());
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace quorlvox
