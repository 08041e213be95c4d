// Build tool: speaks the comment texts of one language with espeak-ng and
// packs the clips into a voices bundle.
//   pawnstride-pack-voices LANG TEXTS.json OUT
// espeak-ng is started with an argument vector (no shell), one text each.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "quiz/streak/voices_bundle.h"

extern char** environ;

namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Blocks until the child has ended. True only for a normal exit with code 0; a failed start or an
// end by signal gives false.
bool Speak(const std::string& lang, const std::string& text, const std::string& wavPath) {
  // The "--" ends the options, so a text that begins with a dash is spoken and not read as an
  // option.
  std::vector<std::string> args = {"espeak-ng", "-v", lang, "-s", "150", "-w", wavPath, "--", text};
  std::vector<char*> argv;
  // These pointers refer into the strings of `args`, which must stay unchanged until the spawn
  // call. The null added below ends the vector.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Exits with 2 for wrong usage, 1 for a reported failure and 0 once OUT is in place.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pawnstride-pack-voices LANG TEXTS.json OUT\n";
    return 2;
  }
  const std::string lang = argv[1];
  std::ifstream textsFile(argv[2]);
  const std::string textsJson{std::istreambuf_iterator<char>(textsFile),
                              std::istreambuf_iterator<char>()};
  auto texts = ps::json::Read<std::map<std::string, std::vector<std::string>>>(textsJson);
  if (!texts.ok()) {
    std::cerr << argv[2] << ": " << texts.error << "\n";
    return 1;
  }
  const std::filesystem::path out = argv[3];
  // The clips go into a folder beside OUT, "clips-en" for language "en", which is left there after
  // the run.
  const std::filesystem::path work = out.parent_path() / ("clips-" + lang);
  std::filesystem::create_directories(work);

  std::array<std::vector<pawnstride::NamedClipBytes>, pawnstride::kVoiceKinds> lists;
  for (std::size_t kind = 0; kind < lists.size(); ++kind) {
    const auto found = texts.value.find(pawnstride::kVoiceListNames[kind]);
    // A list absent from the texts keeps its slot empty, so later kinds do not shift.
    if (found == texts.value.end()) continue;
    for (std::size_t i = 0; i < found->second.size(); ++i) {
      const std::string name =
          std::string(pawnstride::kVoiceListNames[kind]) + "-" + std::to_string(i + 1) + ".wav";
      const auto wav = work / name;
      if (!Speak(lang, found->second[i], wav.string())) {
        std::cerr << "espeak-ng failed for \"" << found->second[i] << "\"\n";
        return 1;
      }
      lists[kind].emplace_back(name, ReadBytes(wav));
    }
  }
  const auto bundle = pawnstride::WriteVoicesBundle(lists);
  // The bundle is read back before anything is written, so a bad one leaves an existing OUT
  // untouched.
  if (!pawnstride::ReadVoicesBundle(bundle).ok()) {
    std::cerr << "the packed bundle does not read back\n";
    return 1;
  }
  const auto tmp = out.string() + ".tmp";
  {
    // The inner block closes the stream, flushing its data before the rename. The temporary file
    // lies beside OUT, so the rename stays within one folder.
    std::ofstream o(tmp, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bundle.data()),
            static_cast<std::streamsize>(bundle.size()));
  }
  std::filesystem::rename(tmp, out);
  return 0;
}
