// SPDX-License-Identifier: GPL-3.0-or-later
// A WAV file of 16-bit mono samples, written as the samples come and put in place
// whole: it appears under its name only once complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system/handles.h"

namespace quorlvox::speech {

class WavFile {
 public:
  // Starts the file `path` (written first under a hidden temporary name beside it);
  // none when it cannot be created.
  static std::optional<WavFile> create(const std::string& path, int sampleRate);

  // Appends samples; false once a write has failed.
  bool append(const std::int16_t* samples, std::size_t count);

  // Writes the sizes into the header and renames the file to its name. False when that
  // or an earlier write failed; the temporary file is then removed.
  bool finish();

  std::uint64_t samples() const { return samples_; }
  int sampleRate() const { return sampleRate_; }
  ~WavFile();
  WavFile(WavFile&&) = default;
  WavFile& operator=(WavFile&&) = default;

 private:
  WavFile(std::string path, std::string temporary, sys::Descriptor fd, int sampleRate);
  std::string path_;
  std::string temporary_;
  sys::Descriptor fd_;
  int sampleRate_;
  std::uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace quorlvox::speech
