// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/voice_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/event_contract.h"
#include "output/log_file.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/folders.h"

namespace quorlvox::output {
namespace {

using quorl::platform::JsonObject;

// The first `limit` bytes of a text, cut back to the start of a character so that the
// line stays valid UTF-8.
std::string cutToBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The code point of the UTF-8 character at the start of `text`, and its length; a length
// of 0 when the bytes there are no valid character.
std::pair<char32_t, std::size_t> characterAt(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned first = byte(0);
  std::size_t length = 0;
  char32_t point = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    point = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    point = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    point = first & 0x07;
  } else {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    point = (point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and points past U+10FFFF are no characters.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
    return {0, 0};
  }
  return {point, length};
}

void appendEscape(std::string& out, char32_t unit) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// JSON text with every character beyond ASCII as a \u escape (a pair of them beyond
// U+FFFF), and a byte that is no part of a valid character as U+FFFD. Such bytes stand
// only inside strings: the rest of a JSON text is ASCII.
std::string asciiJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += text[at++];
      continue;
    }
    const auto [point, length] = characterAt(text.substr(at));
    if (length == 0) {
      appendEscape(out, 0xFFFD);
      ++at;
    } else if (point <= 0xFFFF) {
      appendEscape(out, point);
      at += length;
    } else {
      appendEscape(out, 0xD800 + ((point - 0x10000) >> 10));
      appendEscape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
      at += length;
    }
  }
  return out;
}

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

bool isFullDisk(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Without room on the disk for a second copy of the newest lines, they are moved to the
// start of the file itself, and the rest cut off, all under the lock. A reader in that
// moment may see some lines twice; a quorlvox killed in it leaves them twice, and one cut
// line between; none is lost. The reason when it fails; none when it succeeds.
std::optional<std::string> rewriteInPlace(const std::string& path, int locked, std::size_t entries,
                                          std::size_t bytes, const std::atomic<bool>& giveUp) {
  sys::Problem error;
  struct stat info {};
  sys::Descriptor out = openLogFile(path, false, false, error, info);
  if (!out) return error;
  FileLock lock(locked, giveUp);
  struct stat now {};
  if (!lock.held() || ::fstat(locked, &now) != 0) return std::nullopt;
  if (now.st_ino != info.st_ino || now.st_dev != info.st_dev) return std::nullopt;
  const std::string newest = newestLines(readRange(locked, 0, now.st_size), entries, bytes);
  std::size_t done = 0;
  while (done < newest.size()) {
    const ssize_t n =
        ::pwrite(out.get(), newest.data() + done, newest.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < newest.size() || ::ftruncate(out.get(), static_cast<off_t>(newest.size())) != 0 ||
      ::fdatasync(out.get()) != 0) {
    return "cannot rewrite " + shownPath(path) + " to its newest entries: " + std::strerror(errno) +
           std::string(kSpaceFix);
  }
  return std::nullopt;
}

// Rewrites the log at `path` to its newest lines. The file is read under the lock, the
// new one written and synced without it (the slow part: other writers go on appending),
// then under the lock again whatever was appended meanwhile is added and the new file
// renamed into place; without room for the new file, the log is rewritten in place. A
// log that another quorlvox replaced meanwhile is left as it is, and so is this one once
// `giveUp` is set while the lock is waited for. The reason when it fails; none when it
// succeeds.
std::optional<std::string> rewriteToNewest(const std::string& path, std::size_t entries,
                                           std::size_t bytes, const std::atomic<bool>& giveUp) {
  sys::Problem error;
  struct stat info {};
  sys::Descriptor fd = openLogFile(path, false, true, error, info);
  if (!fd) return error;
  std::string text;
  off_t readUpTo = 0;
  {
    FileLock lock(fd.get(), giveUp);
    if (!lock.held()) return std::nullopt;
    if (::fstat(fd.get(), &info) != 0) {
      return "cannot read " + shownPath(path) + ": " + std::strerror(errno);
    }
    readUpTo = info.st_size;
    text = readRange(fd.get(), 0, readUpTo);
  }
  std::string temporary = path + ".XXXXXX";
  sys::Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!out) {
    if (isFullDisk(errno)) return rewriteInPlace(path, fd.get(), entries, bytes, giveUp);
    return "cannot rewrite " + shownPath(path) + " to its newest entries: " + std::strerror(errno) +
           std::string(kFolderFix);
  }
  const auto fail = [&]() -> std::optional<std::string> {
    const int why = errno;
    ::unlink(temporary.c_str());
    if (isFullDisk(why)) return rewriteInPlace(path, fd.get(), entries, bytes, giveUp);
    return "cannot rewrite " + shownPath(path) + " to its newest entries: " + std::strerror(why) +
           std::string(kSpaceFix);
  };
  const std::string newest = newestLines(text, entries, bytes);
  if (!quorl::platform::writeAll(out.get(), newest) || ::fdatasync(out.get()) != 0) {
    return fail();
  }
  FileLock lock(fd.get(), giveUp);
  struct stat now {};
  if (!lock.held() || ::fstat(fd.get(), &info) != 0 || ::stat(path.c_str(), &now) != 0 ||
      now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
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
  // A spoken entry has a reason only when its sound was cut short.
  if (utterance.reason != speech::Reason::kNone) {
    entry.emplace("reason", std::string(speech::reasonName(utterance.reason)));
  }
  // A tone was heard in place of the words.
  if (utterance.tone) entry.emplace("tone", true);
  std::string line;
  if (!quorl::platform::writeJson(entry, quorl::platform::JsonStyle::kCompact, line)) {
    // Only a time that is not finite is refused.
    entry["time"] = 0.0;
    line.clear();
    quorl::platform::writeJson(entry, quorl::platform::JsonStyle::kCompact, line);
  }
  line = asciiJson(line);
  line += '\n';
  return line;
}

VoiceLog::VoiceLog(std::string path, std::size_t maxEntries, std::size_t maxBytes)
    : path_(std::move(path)),
      maxEntries_(std::max<std::size_t>(maxEntries, 2)),
      maxBytes_(std::max<std::size_t>(maxBytes, 2)) {}

VoiceLog::~VoiceLog() {
  giveUp_ = true;
  finishRewrite();
}

void VoiceLog::finishRewrite() {
  if (!rewriter_.joinable()) return;
  rewriter_.join();
  rewritten_ = false;
  if (!rewriteError_.empty()) error_ = std::move(rewriteError_);
  rewriteError_.clear();
}

bool VoiceLog::isCurrent() const {
  struct stat info {};
  return fd_ && ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

bool VoiceLog::open() {
  if (isCurrent()) return true;
  fd_.reset();
  const std::string folder = quorl::platform::deletingLastPathComponent(path_);
  struct stat info {};
  if (!sys::makeFolders(folder) || ::stat(folder.c_str(), &info) != 0) {
    error_ = "cannot create the folder " + shownPath(folder) + ": " + std::strerror(errno) +
             std::string(kFolderFix);
    return false;
  }
  if (sys::Problem why = unsafeReason(info, folder)) {
    error_ = std::move(*why);
    return false;
  }
  sys::Problem problem;
  sys::Descriptor fd = openLogFile(path_, true, true, problem, info);
  if (!fd) {
    error_ = problem.value_or("");
    return false;
  }
  // The entries already there count towards the bounds.
  const std::string text = readRange(fd.get(), 0, info.st_size);
  entries_ = static_cast<std::size_t>(std::ranges::count(text, '\n'));
  bytes_ = text.size();
  fd_ = std::move(fd);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return true;
}

VoiceLog::Written VoiceLog::writeLine(std::string_view line) {
  FileLock lock(fd_.get());
  if (!lock.held()) {
    if (lock.busy()) return Written::kLocked;
    error_ = "cannot lock " + shownPath(path_) + ": " + std::strerror(errno);
    return Written::kFailed;
  }
  // Renamed or removed while this one waited for the lock: the caller opens the new one.
  if (!isCurrent()) return Written::kReplaced;
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) {
    error_ =
        "cannot write " + shownPath(path_) + ": " + std::strerror(errno) + std::string(kFolderFix);
    return Written::kFailed;
  }
  // Rewritten in place by another quorlvox: its entries are counted again.
  if (static_cast<std::size_t>(info.st_size) < bytes_) {
    entries_ =
        static_cast<std::size_t>(std::ranges::count(readRange(fd_.get(), 0, info.st_size), '\n'));
  }
  // A log that ends without a line feed (edited by hand) would swallow this entry.
  std::string text;
  if (info.st_size > 0 && readRange(fd_.get(), info.st_size - 1, info.st_size) != "\n") {
    text = "\n";
  }
  text += line;
  const ssize_t written = ::write(fd_.get(), text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    const int error = written < 0 ? errno : ENOSPC;
    // Half a line would glue the next entry onto it: cut it off again.
    if (written > 0) (void)::ftruncate(fd_.get(), info.st_size);
    error_ =
        "cannot write " + shownPath(path_) + ": " + std::strerror(error) + std::string(kSpaceFix);
    return Written::kFailed;
  }
  entries_ += 1;
  bytes_ = static_cast<std::size_t>(info.st_size) + text.size();
  return Written::kDone;
}

// Writes the waiting lines in order until one cannot be written now.
bool VoiceLog::writeWaitingNow() {
  int replaced = 0;
  while (!waiting_.empty()) {
    if (!open()) {
      // Nothing can be written there: what waits is lost, as this entry is.
      waiting_.clear();
      waitingBytes_ = 0;
      lockedSince_ = 0;
      return false;
    }
    error_.clear();
    const Written written = writeLine(waiting_.front());
    if (written == Written::kLocked) {
      const std::uint64_t now = quorl::platform::monotonicMicroseconds();
      if (lockedSince_ == 0) lockedSince_ = now;
      if (now - lockedSince_ < kVoiceLogLockMicroseconds) return true;
      error_ = "cannot lock " + shownPath(path_) + ": another process has held it for " +
               std::to_string((now - lockedSince_) / 1'000'000) + " s; " +
               std::to_string(waiting_.size()) + " entries wait" +
               (lost_ > 0 ? ", " + std::to_string(lost_) + " were lost" : std::string()) +
               ". Fix: end the process that holds it (fuser " + shownPath(path_) + " names it)";
      return false;
    }
    lockedSince_ = 0;
    if (written == Written::kReplaced) {
      // Another quorlvox renamed a rewritten log into place: open the new one.
      fd_.reset();
      if (++replaced < 3) continue;
      error_ = "cannot write " + shownPath(path_) + ": it keeps being replaced";
    }
    waitingBytes_ -= waiting_.front().size();
    waiting_.pop_front();
    if (written != Written::kDone) {
      fd_.reset();
      return false;
    }
    replaced = 0;
  }
  lost_ = 0;
  if ((entries_ > maxEntries_ || bytes_ > maxBytes_) && !rewriter_.joinable()) {
    rewriter_ = std::thread([this, entries = maxEntries_ / 2, bytes = maxBytes_ / 2] {
      if (auto problem = rewriteToNewest(path_, entries, bytes, giveUp_)) rewriteError_ = *problem;
      rewritten_ = true;
    });
  }
  return true;
}

bool VoiceLog::append(const speech::Utterance& utterance, bool spoken) {
  std::string line = voiceLogLine(utterance, spoken);
  waitingBytes_ += line.size();
  waiting_.push_back(std::move(line));
  while (waiting_.size() > 1 && (waiting_.size() > maxEntries_ || waitingBytes_ > maxBytes_)) {
    waitingBytes_ -= waiting_.front().size();
    waiting_.pop_front();
    ++lost_;
  }
  return retry();
}

bool VoiceLog::retry() {
  std::string rewriteProblem;
  if (rewritten_) {
    finishRewrite();
    rewriteProblem = std::exchange(error_, std::string());
  }
  if (!writeWaitingNow()) return false;
  error_ = std::move(rewriteProblem);
  return error_.empty();
}

std::size_t VoiceLog::writeWaiting(std::uint64_t microseconds) {
  const std::uint64_t deadline = quorl::platform::monotonicMicroseconds() + microseconds;
  while (!waiting_.empty()) {
    writeWaitingNow();
    if (waiting_.empty() || quorl::platform::monotonicMicroseconds() >= deadline) break;
    ::usleep(10'000);
  }
  return waiting_.size() + lost_;
}

}  // namespace quorlvox::output
