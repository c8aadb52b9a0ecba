// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorlvox::speech {
namespace {

constexpr std::size_t kHeaderBytes = 44;

void put32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void put16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// The canonical 44-byte header of a PCM file with one 16-bit channel.
void header(unsigned char* out, int sampleRate, std::uint32_t dataBytes) {
  std::memcpy(out, "RIFF", 4);
  put32(out + 4, 36 + dataBytes);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, 16);
  put16(out + 20, 1);  // PCM
  put16(out + 22, 1);  // mono
  put32(out + 24, static_cast<std::uint32_t>(sampleRate));
  put32(out + 28, static_cast<std::uint32_t>(sampleRate) * 2);
  put16(out + 32, 2);
  put16(out + 34, 16);
  std::memcpy(out + 36, "data", 4);
  put32(out + 40, dataBytes);
}

bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

}  // namespace

std::optional<WavFile> WavFile::create(const std::string& path, int sampleRate) {
  const auto slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part";
  sys::Descriptor fd(::open(
      temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (!fd) return std::nullopt;
  unsigned char start[kHeaderBytes];
  header(start, sampleRate, 0);
  if (!writeAllAt(fd.get(), start, sizeof start, 0)) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  return WavFile(path, std::move(temporary), std::move(fd), sampleRate);
}

WavFile::WavFile(std::string path, std::string temporary, sys::Descriptor fd, int sampleRate)
    : path_(std::move(path)),
      temporary_(std::move(temporary)),
      fd_(std::move(fd)),
      sampleRate_(sampleRate) {}

WavFile::~WavFile() {
  if (fd_) ::unlink(temporary_.c_str());
}

bool WavFile::append(const std::int16_t* samples, std::size_t count) {
  if (failed_ || count == 0) return !failed_;
  // Little-endian samples, as the format wants; this machine's order on x86 and ARM.
  const off_t offset = static_cast<off_t>(kHeaderBytes + samples_ * 2);
  failed_ = !writeAllAt(fd_.get(), samples, count * 2, offset);
  if (!failed_) samples_ += count;
  return !failed_;
}

bool WavFile::finish() {
  unsigned char done[kHeaderBytes];
  header(done, sampleRate_, static_cast<std::uint32_t>(samples_ * 2));
  bool ok = !failed_ && writeAllAt(fd_.get(), done, sizeof done, 0);
  ok = ::close(fd_.release()) == 0 && ok;
  ok = ok && ::rename(temporary_.c_str(), path_.c_str()) == 0;
  if (!ok) ::unlink(temporary_.c_str());
  return ok;
}

}  // namespace quorlvox::speech
