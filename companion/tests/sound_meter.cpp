// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a recording for the sound tests: the loudness of its voiced part and where that
// part starts and ends, in 10 ms frames.
//   sound_meter FILE.wav            a 16-bit mono WAV file
//   sound_meter --raw RATE FILE     raw 16-bit little-endian mono samples (parec --raw)
// Prints "voiced START END LENGTH rms RMS" (seconds; RMS of the voiced frames, full scale
// 1), or "voiced none" when no frame is louder than the threshold.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A frame this loud or louder is voiced: -40 dB of full scale, far above the null sink's
// digital silence and far below espeak-ng's speech.
constexpr double kVoiced = 0.01;

}  // namespace

int main(int argc, char** argv) {
  int rate = 0;
  const char* path = nullptr;
  if (argc == 2) {
    path = argv[1];
  } else if (argc == 4 && std::strcmp(argv[1], "--raw") == 0) {
    rate = std::atoi(argv[2]);
    path = argv[3];
  } else {
    std::fprintf(stderr, "usage: sound_meter FILE.wav | sound_meter --raw RATE FILE\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t skip = 0;
  if (rate == 0) {
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
      std::fprintf(stderr, "sound_meter: %s is no WAV file\n", path);
      return 1;
    }
    std::uint32_t header = 0;
    std::memcpy(&header, bytes.data() + 24, 4);
    rate = static_cast<int>(header);
    skip = 44;
  }
  const std::size_t count = (bytes.size() - skip) / 2;
  const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + skip);
  const std::size_t frame = static_cast<std::size_t>(rate) / 100;
  long first = -1;
  long last = -1;
  double energy = 0;
  std::size_t voicedFrames = 0;
  for (std::size_t at = 0; frame > 0 && at + frame <= count; at += frame) {
    double sum = 0;
    for (std::size_t i = at; i < at + frame; ++i) {
      std::int16_t sample;
      std::memcpy(&sample, samples + i, sizeof sample);
      const double value = sample / 32768.0;
      sum += value * value;
    }
    if (std::sqrt(sum / frame) >= kVoiced) {
      const long index = static_cast<long>(at / frame);
      if (first < 0) first = index;
      last = index;
      energy += sum;
      ++voicedFrames;
    }
  }
  if (first < 0) {
    std::printf("voiced none\n");
    return 0;
  }
  std::printf("voiced %.3f %.3f %.3f rms %.4f\n", first / 100.0, (last + 1) / 100.0,
              (last + 1 - first) / 100.0, std::sqrt(energy / (voicedFrames * frame)));
  return 0;
}
