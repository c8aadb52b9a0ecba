// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/wav_output.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sound/wav_file.h"
#include "system/handles.h"
#include "system/timer.h"

namespace quorlvox::speech {
namespace {

// A WAV file name part made of the event's kind: letters, digits, "-" and "_" only.
std::string fileLabel(const std::string& kind) {
  std::string label;
  for (char c : kind) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain) label += c;
  }
  return label.empty() ? "event" : label.substr(0, 32);
}

class WavOutput final : public SampleOutput {
 public:
  WavOutput(sd_event* loop, std::string folder, bool pace, sys::Problems& problems)
      : loop_(loop), folder_(std::move(folder)), pace_(pace), problems_(problems) {
    numbered_ = std::max(numbered_, highestWavNumber(folder_));
  }

  void start(int sampleRate, const std::string& label) override;
  void append(const std::int16_t* samples, std::size_t count) override;
  void finish(Drained drained) override;
  void flush() override;

 private:
  void drainAfter(OutputEnd end, std::uint64_t microseconds);
  static int onDrained(sd_event_source*, uint64_t, void* self);

  sd_event* loop_;
  std::string folder_;
  bool pace_;
  sys::Problems& problems_;
  // The numbers go on when an output takes over from another in the same process.
  static inline unsigned numbered_ = 0;
  std::string path_;
  std::optional<WavFile> file_;
  bool failed_ = false;
  Drained drained_;
  OutputEnd end_ = OutputEnd::kPlayed;
  sys::Timer timer_;
};

void WavOutput::start(int sampleRate, const std::string& label) {
  flush();
  char number[16];
  std::snprintf(number, sizeof number, "%04u", ++numbered_);
  path_ = folder_ + "/" + number + "-" + fileLabel(label) + ".wav";
  file_ = WavFile::create(path_, sampleRate);
  failed_ = !file_;
  if (failed_) {
    problems_.report("wav", "cannot write WAV files into " + folder_ + ": " + std::strerror(errno));
  }
}

void WavOutput::append(const std::int16_t* samples, std::size_t count) {
  if (file_) file_->append(samples, count);
}

void WavOutput::finish(Drained drained) {
  drained_ = std::move(drained);
  if (!file_) {
    drainAfter(OutputEnd::kFailed, 0);
    return;
  }
  const std::uint64_t samples = file_->samples();
  const int rate = file_->sampleRate();
  const bool written = file_->finish();
  file_.reset();
  if (!written) {
    problems_.report("wav", "cannot write " + path_ + ": " + std::strerror(errno));
    drainAfter(OutputEnd::kFailed, 0);
    return;
  }
  problems_.clear("wav");
  drainAfter(OutputEnd::kPlayed,
             pace_ && rate > 0 ? samples * 1'000'000 / static_cast<std::uint64_t>(rate) : 0);
}

void WavOutput::flush() {
  // A sentence cut while it is synthesized keeps what it had, as a sound card would have
  // played it up to the cut.
  if (file_ && file_->samples() > 0) file_->finish();
  file_.reset();
  timer_.disarm();
  if (Drained drained = std::move(drained_)) {
    drained_ = nullptr;
    drained(OutputEnd::kFlushed);
  }
}

void WavOutput::drainAfter(OutputEnd end, std::uint64_t microseconds) {
  end_ = end;
  if (!timer_.armIn(loop_, microseconds, onDrained, this, {.important = true})) {
    onDrained(nullptr, 0, this);
  }
}

int WavOutput::onDrained(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<WavOutput*>(data);
  self.timer_.disarm();
  Drained drained = std::move(self.drained_);
  self.drained_ = nullptr;
  if (drained) drained(self.end_);
  return 0;
}

}  // namespace

unsigned highestWavNumber(const std::string& folder) {
  unsigned highest = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || digits >= name.size() || name[digits] != '-' ||
        !name.ends_with(".wav")) {
      continue;
    }
    highest =
        std::max(highest, static_cast<unsigned>(std::stoul(std::string(name.substr(0, digits)))));
  }
  ::closedir(dir);
  return highest;
}

std::unique_ptr<SampleOutput> makeWavOutput(sd_event* loop, std::string folder, bool pace,
                                            sys::Problems& problems) {
  return std::make_unique<WavOutput>(loop, std::move(folder), pace, problems);
}

}  // namespace quorlvox::speech
