// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: corrupted copies of flite's own voice files (slt, awb and rms,
// written as .flitevox files by flite itself at the start) through the engine that
// quorlvox speaks a voice file with: its helper's trial, then a sentence. Whatever flite
// does with the file (crash, exit, allocate without end, loop), the engine must come
// back within its bounds and go on speaking, with the voice or with kal16 in its place.
// The input: a byte that picks the voice, a byte whose low bit cuts the file short at
// the first patch's offset, then patches of five bytes (an offset, little-endian, taken
// modulo the file's size, and the byte written there).
#include <flite/flite.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/engines/voice_file_engine.h"
#include "speech/engines/voice_file_helper.h"
#include "speech/sample_engine.h"

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
int cst_cg_dump_voice(const cst_voice* voice, const cst_string* filename);
}

namespace {

std::string folder;
std::vector<std::vector<char>> voices;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

std::vector<char> dumped(cst_voice* voice, const std::string& path) {
  cst_cg_dump_voice(voice, path.c_str());
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ::unlink(path.c_str());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The engine starts this program again as its helper: it is that helper.
  if (*argc == 3 && std::strcmp((*argv)[1], quorlvox::speech::kVoiceFileHelperArgument) == 0) {
    std::exit(quorlvox::speech::runVoiceFileHelper((*argv)[2]));
  }
  char pattern[] = "/tmp/quorlvox-fuzz-voice.XXXXXX";
  require(::mkdtemp(pattern) != nullptr, "a scratch folder");
  folder = pattern;
  std::atexit([] { ::rmdir(folder.c_str()); });
  flite_init();
  voices.push_back(dumped(register_cmu_us_slt(nullptr), folder + "/slt.flitevox"));
  voices.push_back(dumped(register_cmu_us_awb(nullptr), folder + "/awb.flitevox"));
  voices.push_back(dumped(register_cmu_us_rms(nullptr), folder + "/rms.flitevox"));
  for (const auto& voice : voices) require(voice.size() > 1000, "a voice file of flite's own");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<char> file = voices[data[0] % voices.size()];
  const bool truncate = (data[1] & 1) != 0;
  bool first = true;
  for (std::size_t at = 2; at + 5 <= size; at += 5) {
    std::uint32_t offset = 0;
    std::memcpy(&offset, data + at, sizeof offset);
    offset %= static_cast<std::uint32_t>(file.size());
    if (first && truncate) file.resize(std::max<std::uint32_t>(offset, 1));
    first = false;
    if (offset < file.size()) file[offset] = static_cast<char>(data[at + 4]);
  }
  const std::string path = folder + "/fuzzed-" + std::to_string(::getpid()) + ".flitevox";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }

  namespace speech = quorlvox::speech;
  std::unique_ptr<speech::SampleEngine> engine = speech::makeVoiceFileEngine(path);
  quorlvox::sys::Problem problem;
  require(engine->load(problem), "the engine loads, with the voice file or kal16");
  require(engine->sampleRate() > 0, "a sample rate");
  for (const char* text : {"make test failed after 3 minutes and 5 seconds.",
                           "webshop: Claude asks to use Bash; 42 files, 100%."}) {
    speech::Utterance utterance;
    utterance.text = text;
    std::size_t samples = 0;
    const speech::SampleEngine::Put put = [&](const std::int16_t*, std::size_t count) {
      samples += count;
      return samples < 16000 * 12;
    };
    quorlvox::sys::Problem error;
    (void)engine->synthesize(utterance, put, error);
  }
  ::unlink(path.c_str());
  return 0;
}
