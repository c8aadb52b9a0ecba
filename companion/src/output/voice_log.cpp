// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/voice_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "contract/event_contract.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace quorlvox {
namespace {

using quorl::platform::JsonDocument;
using quorl::platform::JsonObject;

// A JSON true or false as a value the writer takes.
JsonDocument jsonBoolean(bool value) {
  auto list = quorl::platform::parseJson(value ? "[true]" : "[false]");
  JsonDocument document = *list;
  document.root = list->root.at(0).value_unsafe();
  return document;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> defaultVoiceLogPath() {
  const auto data = quorl::platform::applicationSupportDirectory();
  if (!data) return std::nullopt;
  return quorl::platform::appendingPathComponent(
      quorl::platform::appendingPathComponent(*data, quorl::contract::kSupportFolderName),
      quorl::contract::kVoiceLogFileName);
}

std::string voiceLogLine(const Utterance& utterance, bool spoken) {
  JsonObject entry;
  entry.emplace("time", utterance.time);
  entry.emplace("kind", utterance.kind);
  entry.emplace("text", utterance.text);
  entry.emplace("mood", utterance.mood);
  entry.emplace("cwd", utterance.cwd);
  entry.emplace("project", utterance.project);
  // Which coding agent spoke: "claude", "codex", "gemini", or empty when it is unknown.
  if (utterance.kind == "claude") entry.emplace("agent", utterance.agent);
  entry.emplace("spoken", jsonBoolean(spoken));
  if (!spoken && !utterance.reason.empty()) entry.emplace("reason", utterance.reason);
  std::string line;
  if (!quorl::platform::writeJson(entry, quorl::platform::JsonStyle::kCompact, line)) {
    // Only a time that is not finite is refused.
    entry["time"] = 0.0;
    line.clear();
    quorl::platform::writeJson(entry, quorl::platform::JsonStyle::kCompact, line);
  }
  line += '\n';
  return line;
}

bool makeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = folderOf(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

VoiceLog::VoiceLog(std::string path, std::size_t maxEntries)
    : path_(std::move(path)), maxEntries_(std::max<std::size_t>(maxEntries, 2)) {}

bool VoiceLog::isCurrent() const {
  struct stat info {};
  return fd_ && ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

bool VoiceLog::open() {
  if (isCurrent()) return true;
  fd_.reset();
  if (!makeFolders(folderOf(path_))) {
    error_ = "cannot create the folder of " + path_ + ": " + std::strerror(errno);
    return false;
  }
  Descriptor fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    error_ = "cannot open " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error_ = path_ + " is not a regular file";
    return false;
  }
  // The entries already there count towards the bound.
  Descriptor reader(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  const auto text =
      reader ? quorl::platform::readToEnd(reader.get()) : quorl::platform::PaddedBytes();
  entries_ = static_cast<std::size_t>(std::ranges::count(text.bytes(), '\n'));
  fd_ = std::move(fd);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return true;
}

bool VoiceLog::append(const Utterance& utterance, bool spoken) {
  if (!open()) return false;
  const std::string line = voiceLogLine(utterance, spoken);
  // One write: with O_APPEND it lands whole at the end, past any other writer's line.
  const ssize_t written = ::write(fd_.get(), line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    error_ =
        "cannot write " + path_ + ": " + (written < 0 ? std::strerror(errno) : "the disk is full");
    fd_.reset();
    return false;
  }
  if (++entries_ > maxEntries_ && !rewriteNewestHalf()) return false;
  error_.clear();
  return true;
}

bool VoiceLog::rewriteNewestHalf() {
  Descriptor reader(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!reader) {
    error_ = "cannot read " + path_ + ": " + std::strerror(errno);
    return false;
  }
  const auto read = quorl::platform::readToEnd(reader.get());
  reader.reset();
  const std::string_view text = read.bytes();
  // The newest half: the lines after the first (entries - keep) line feeds.
  const std::size_t keep = maxEntries_ / 2;
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::size_t from = 0;
  for (std::size_t skip = lines > keep ? lines - keep : 0; skip > 0; --skip) {
    from = text.find('\n', from) + 1;
  }
  std::string temporary = path_ + ".XXXXXX";
  Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!out) {
    error_ = "cannot rewrite " + path_ + ": " + std::strerror(errno);
    return false;
  }
  const bool written =
      quorl::platform::writeAll(out.get(), text.substr(from)) && ::fdatasync(out.get()) == 0;
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    error_ = "cannot rewrite " + path_ + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  fd_.reset();
  return open();
}

}  // namespace quorlvox
