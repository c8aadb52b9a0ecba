// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/flite_voices.h"

#include <flite/flite.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/text.h"
#include "system/root_command.h"

extern "C" {
// Declared by hand with C linkage, so a voice added to kShipped needs its declaration here and its
// library at link time.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
// The English front end that a voice file needs (it holds only the voice's own data).
void usenglish_init(cst_voice* voice);
cst_lexicon* cmu_lex_init(void);
}

namespace quorlvox::speech {
namespace {

struct ShippedVoice {
  std::string_view name;
  cst_voice* (*registerVoice)(const char*);
};
// Each a library of Debian's libflite1: kal16 and kal a male US diphone voice at 16 and
// 8 kHz; slt a female and awb, rms male voices (statistical, 16 kHz).
constexpr ShippedVoice kShipped[] = {
    {"kal16", register_cmu_us_kal16}, {"slt", register_cmu_us_slt}, {"awb", register_cmu_us_awb},
    {"rms", register_cmu_us_rms},     {"kal", register_cmu_us_kal},
};
// Repeats the names in kShipped, because callers get a span of names alone: a voice added to one
// table must be added to the other.
constexpr std::string_view kNames[] = {"kal16", "slt", "awb", "rms", "kal"};

const ShippedVoice* shipped(std::string_view name) {
  for (const ShippedVoice& voice : kShipped) {
    if (voice.name == name) return &voice;
  }
  return nullptr;
}

// stat follows symbolic links, so a link to a regular file passes, while a directory whose name
// ends in ".flitevox" does not.
bool isReadableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::span<const std::string_view> fliteVoiceNames() { return kNames; }

bool isFliteVoiceFile(std::string_view voice) { return voice.ends_with(".flitevox"); }

// "EN-US" gives "kal16" and "SLT" gives "slt", but "/home/Me/A.flitevox" comes back unchanged,
// since lowering a path could name another file.
std::string fliteVoiceFor(std::string_view voice) {
  const std::string name = quorl::platform::lowered(voice);
  if (name.empty() || name == "en" || name == "en-us" || name == "english") {
    return kFliteDefaultVoice;
  }
  return isFliteVoiceFile(voice) ? std::string(voice) : name;
}

// A file is only checked for being readable: one that flite cannot parse passes here and fails in
// loadFliteVoice.
sys::Problem fliteVoiceProblem(const std::string& voice) {
  if (shipped(voice) != nullptr) return std::nullopt;
  if (isFliteVoiceFile(voice)) {
    if (isReadableFile(voice)) return std::nullopt;
    return "the voice file " + voice + " cannot be read";
  }
  std::string names;
  // data() without a length works only because each entry of kNames is a null-terminated literal.
  for (std::string_view name : kNames)
    names += std::string(names.empty() ? "" : ", ") + name.data();
  return "flite has no voice '" + voice + "' (expected " + names + " or a .flitevox file)";
}

cst_voice_struct* loadFliteVoice(const std::string& voice) {
  static std::map<std::string, cst_voice*> loaded;
  // Runs once, on the first call, and must come before flite_voice_load, which looks up the voice
  // file's language among those added here.
  static const bool started = [] {
    flite_init();
    flite_add_lang("eng", usenglish_init, cmu_lex_init);
    flite_add_lang("usenglish", usenglish_init, cmu_lex_init);
    return true;
  }();
  (void)started;
  if (auto known = loaded.find(voice); known != loaded.end()) return known->second;
  cst_voice* made = nullptr;
  if (const ShippedVoice* entry = shipped(voice)) {
    made = entry->registerVoice(nullptr);
  } else if (isFliteVoiceFile(voice) && isReadableFile(voice)) {
    made = flite_voice_load(voice.c_str());
  }
  // Failures are not kept, so the next call tries again; a loaded file is not read again, even if
  // it changes on disk.
  if (made != nullptr) loaded.emplace(voice, made);
  return made;
}

std::string fliteReinstallFix() {
  return sys::rootCommand("apt-get install --reinstall libflite1");
}

}  // namespace quorlvox::speech
