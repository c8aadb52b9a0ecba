// SPDX-License-Identifier: GPL-3.0-or-later
// For the end-to-end tests: one of flite's own statistical voices written as a voice file
// (.flitevox) by flite itself, Debian shipping none, with bytes changed at the offsets
// given to make a broken one.
// usage: flitevox_dump slt|awb|rms PATH [OFFSET=BYTE ...]
#include <flite/flite.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
int cst_cg_dump_voice(const cst_voice* voice, const cst_string* filename);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: flitevox_dump slt|awb|rms PATH [OFFSET=BYTE ...]\n");
    return 2;
  }
  flite_init();
  const std::string name = argv[1];
  cst_voice* voice = name == "slt"   ? register_cmu_us_slt(nullptr)
                     : name == "awb" ? register_cmu_us_awb(nullptr)
                     : name == "rms" ? register_cmu_us_rms(nullptr)
                                     : nullptr;
  if (voice == nullptr) {
    std::fprintf(stderr, "flitevox_dump: flite has no voice %s\n", argv[1]);
    return 1;
  }
  cst_cg_dump_voice(voice, argv[2]);
  FILE* file = std::fopen(argv[2], "r+b");
  for (int i = 3; i < argc && file != nullptr; ++i) {
    long offset = 0;
    int byte = 0;
    if (std::sscanf(argv[i], "%ld=%i", &offset, &byte) != 2 || std::fseek(file, offset, SEEK_SET) != 0) {
      std::fprintf(stderr, "flitevox_dump: not OFFSET=BYTE: %s\n", argv[i]);
      return 2;
    }
    std::fputc(byte, file);
  }
  if (file == nullptr || std::fclose(file) != 0) {
    std::fprintf(stderr, "flitevox_dump: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
