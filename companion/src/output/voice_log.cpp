// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/voice_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/event_contract.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/folders.h"

namespace quorlvox::output {
namespace {

using quorl::platform::JsonDocument;
using quorl::platform::JsonObject;

// Another quorlvox holds the lock for one write, or for the few reads and the rename of
// a rewrite: a wait longer than this is a fault of its own, told as one.
constexpr int kLockWaitMilliseconds = 2000;

// The first `limit` bytes of a text, cut back to the start of a character so that the
// line stays valid UTF-8.
std::string cutToBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

constexpr std::string_view kFolderFix =
    ". Fix: make that folder yours and writable (chmod u+rwx), or set XDG_DATA_HOME to a "
    "folder that is";
constexpr std::string_view kSpaceFix = ". Fix: free some space on its disk";

// A path as it can be shown in a message: control bytes become '?'.
std::string shown(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return "'" + out + "'";
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why a file or folder of the log is not safe to use (another user could write into what
// quorl prints), with the fix; none when it is.
std::optional<std::string> unsafeReason(const struct stat& info, const std::string& path) {
  if (info.st_uid != ::geteuid()) {
    return shown(path) + " belongs to another user (uid " + std::to_string(info.st_uid) +
           "). Fix: remove it, or set XDG_DATA_HOME to a folder of yours";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return shown(path) + " may be written by other users (mode " + modeText(info.st_mode) +
           "). Fix: chmod go-w " + shown(path);
  }
  return std::nullopt;
}

// Opens the log for reading and appending without ever blocking (a FIFO in its place
// would otherwise hold open(2) for good), and only when it is a regular file of ours.
sys::Descriptor openLogFile(const std::string& path, bool create, std::string& error,
                            struct stat& info) {
  const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
  sys::Descriptor fd(::open(path.c_str(), flags, 0600));
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    error = "cannot open " + shown(path) + ": " + std::strerror(errno) + std::string(kFolderFix);
    return sys::Descriptor();
  }
  if (!S_ISREG(info.st_mode)) {
    error = shown(path) +
            " is not a regular file (a FIFO, device or folder). Fix: remove it; quorlvox "
            "creates the log again";
    return sys::Descriptor();
  }
  if (auto why = unsafeReason(info, path)) {
    error = *why;
    return sys::Descriptor();
  }
  return fd;
}

// The bytes [from, to) of a file.
std::string readRange(int fd, off_t from, off_t to) {
  std::string text(static_cast<std::size_t>(std::max<off_t>(to - from, 0)), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got =
        ::pread(fd, text.data() + done, text.size() - done, from + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

// Holds an exclusive flock(2) on a descriptor for a scope.
class FileLock {
 public:
  // Waits at most kLockWaitMilliseconds when `bounded`, else as long as it takes.
  FileLock(int fd, bool bounded) : fd_(fd) {
    if (!bounded) {
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return;
      }
      held_ = true;
      return;
    }
    for (int waited = 0;; ++waited) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (waited >= kLockWaitMilliseconds) return;
      ::usleep(1000);
    }
  }
  ~FileLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// The lines of a log, each with its line feed (the last one may have none).
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// The newest lines of `text` that stay within both `entries` and `bytes`, the newest one
// always kept, every one ending in a line feed.
std::string newestLines(std::string_view text, std::size_t entries, std::size_t bytes) {
  const std::vector<std::string_view> lines = linesOf(text);
  std::size_t from = lines.size();
  std::size_t size = 0;
  while (from > 0 && lines.size() - from < entries &&
         (from == lines.size() || size + lines[from - 1].size() <= bytes)) {
    size += lines[--from].size();
  }
  std::string out;
  out.reserve(size + 1);
  for (std::size_t i = from; i < lines.size(); ++i) {
    out += lines[i];
    if (out.back() != '\n') out += '\n';
  }
  return out;
}

// Rewrites the log at `path` to its newest lines. The file is read under the lock, the
// new one written and synced without it (the slow part: other writers go on appending),
// then under the lock again whatever was appended meanwhile is added and the new file
// renamed into place. A log that another quorlvox replaced meanwhile is left as it is.
// The reason when it fails; none when it succeeds.
std::optional<std::string> rewriteToNewest(const std::string& path, std::size_t entries,
                                           std::size_t bytes) {
  std::string error;
  struct stat info {};
  sys::Descriptor fd = openLogFile(path, false, error, info);
  if (!fd) return error;
  std::string text;
  off_t readUpTo = 0;
  {
    FileLock lock(fd.get(), false);
    if (!lock.held() || ::fstat(fd.get(), &info) != 0) {
      return "cannot lock " + shown(path) + ": " + std::strerror(errno);
    }
    readUpTo = info.st_size;
    text = readRange(fd.get(), 0, readUpTo);
  }
  std::string temporary = path + ".XXXXXX";
  sys::Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!out) {
    return "cannot rewrite " + shown(path) + " to its newest entries: " + std::strerror(errno) +
           std::string(kFolderFix);
  }
  const auto fail = [&] {
    const std::string reason = "cannot rewrite " + shown(path) +
                               " to its newest entries: " + std::strerror(errno) +
                               std::string(kSpaceFix);
    ::unlink(temporary.c_str());
    return reason;
  };
  const std::string newest = newestLines(text, entries, bytes);
  if (!quorl::platform::writeAll(out.get(), newest) || ::fdatasync(out.get()) != 0) {
    return fail();
  }
  FileLock lock(fd.get(), false);
  struct stat now {};
  if (!lock.held() || ::fstat(fd.get(), &info) != 0) return fail();
  if (::stat(path.c_str(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  // Appended since the first read: whole lines, each writer having held the lock.
  std::string appended = readRange(fd.get(), readUpTo, info.st_size);
  if (!appended.empty() && appended.back() != '\n') appended += '\n';
  if (!quorl::platform::writeAll(out.get(), appended)) return fail();
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> defaultVoiceLogPath() {
  const auto data = quorl::platform::applicationSupportDirectory();
  if (!data) return std::nullopt;
  return quorl::platform::appendingPathComponent(
      quorl::platform::appendingPathComponent(*data, quorl::contract::kSupportFolderName),
      quorl::contract::kVoiceLogFileName);
}

std::string voiceLogLine(const speech::Utterance& utterance, bool spoken) {
  const auto cut = [](const std::string& text) { return cutToBytes(text, kMaxVoiceLogFieldBytes); };
  JsonObject entry;
  entry.emplace("time", utterance.time);
  entry.emplace("kind", cut(utterance.kind));
  // A final message read out on request is kept in memory only: its entry has the lead.
  entry.emplace("text", cut(utterance.logText.empty() ? utterance.text : utterance.logText));
  entry.emplace("mood", cut(utterance.mood));
  entry.emplace("cwd", cut(utterance.cwd));
  entry.emplace("project", cut(utterance.project));
  // Which coding agent spoke: "claude", "codex", "gemini", or empty when it is unknown.
  if (utterance.kind == "claude" || utterance.kind == "read") {
    entry.emplace("agent", cut(utterance.agent));
  }
  entry.emplace("spoken", spoken);
  if (!spoken && utterance.reason != speech::Reason::kNone) {
    entry.emplace("reason", std::string(speech::reasonName(utterance.reason)));
  }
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

VoiceLog::VoiceLog(std::string path, std::size_t maxEntries, std::size_t maxBytes)
    : path_(std::move(path)),
      maxEntries_(std::max<std::size_t>(maxEntries, 2)),
      maxBytes_(std::max<std::size_t>(maxBytes, 2)) {}

VoiceLog::~VoiceLog() { finishRewrite(); }

void VoiceLog::finishRewrite() {
  if (!rewriter_.joinable()) return;
  rewriter_.join();
  rewritten_ = false;
  if (!rewriteError_.empty()) error_ = std::move(rewriteError_);
  rewriteError_.clear();
}

bool VoiceLog::isCurrent() const {
  struct stat info {};
  return fd_ && ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

bool VoiceLog::open() {
  if (isCurrent()) return true;
  fd_.reset();
  const std::string folder = quorl::platform::deletingLastPathComponent(path_);
  struct stat info {};
  if (!sys::makeFolders(folder) || ::stat(folder.c_str(), &info) != 0) {
    error_ = "cannot create the folder " + shown(folder) + ": " + std::strerror(errno) +
             std::string(kFolderFix);
    return false;
  }
  if (auto why = unsafeReason(info, folder)) {
    error_ = *why;
    return false;
  }
  sys::Descriptor fd = openLogFile(path_, true, error_, info);
  if (!fd) return false;
  // The entries already there count towards the bounds.
  const std::string text = readRange(fd.get(), 0, info.st_size);
  entries_ = static_cast<std::size_t>(std::ranges::count(text, '\n'));
  bytes_ = text.size();
  fd_ = std::move(fd);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return true;
}

bool VoiceLog::writeLine(std::string line) {
  FileLock lock(fd_.get(), true);
  if (!lock.held()) {
    error_ = "cannot lock " + shown(path_) + ": " +
             (errno == EWOULDBLOCK ? "another process holds it" : std::strerror(errno)) +
             ". Fix: end the process that holds it (fuser " + shown(path_) + " names it)";
    return false;
  }
  // Renamed or removed while this one waited for the lock: the caller opens the new one.
  if (!isCurrent()) return false;
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) {
    error_ = "cannot write " + shown(path_) + ": " + std::strerror(errno) + std::string(kFolderFix);
    return false;
  }
  // A log that ends without a line feed (edited by hand) would swallow this entry.
  if (info.st_size > 0 && readRange(fd_.get(), info.st_size - 1, info.st_size) != "\n") {
    line.insert(line.begin(), '\n');
  }
  const ssize_t written = ::write(fd_.get(), line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    const int error = written < 0 ? errno : ENOSPC;
    // Half a line would glue the next entry onto it: cut it off again.
    if (written > 0) (void)::ftruncate(fd_.get(), info.st_size);
    error_ = "cannot write " + shown(path_) + ": " + std::strerror(error) + std::string(kSpaceFix);
    return false;
  }
  entries_ += 1;
  bytes_ = static_cast<std::size_t>(info.st_size) + line.size();
  return true;
}

bool VoiceLog::append(const speech::Utterance& utterance, bool spoken) {
  std::string rewriteProblem;
  if (rewritten_) {
    finishRewrite();
    rewriteProblem = std::exchange(error_, std::string());
  }
  const std::string line = voiceLogLine(utterance, spoken);
  bool written = false;
  // A second try when another quorlvox renamed a rewritten log into place meanwhile.
  for (int attempt = 0; attempt < 3 && !written; ++attempt) {
    if (!open()) return false;
    error_.clear();
    written = writeLine(line);
    if (!written && !error_.empty()) {
      fd_.reset();
      return false;
    }
    if (!written) fd_.reset();
  }
  if (!written) {
    error_ = "cannot write " + shown(path_) + ": it keeps being replaced";
    return false;
  }
  if ((entries_ > maxEntries_ || bytes_ > maxBytes_) && !rewriter_.joinable()) {
    rewriter_ = std::thread([this, entries = maxEntries_ / 2, bytes = maxBytes_ / 2] {
      if (auto problem = rewriteToNewest(path_, entries, bytes)) rewriteError_ = *problem;
      rewritten_ = true;
    });
  }
  error_ = std::move(rewriteProblem);
  return error_.empty();
}

}  // namespace quorlvox::output
