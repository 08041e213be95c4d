#pragma once
// Command line of the game executable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ps::app {

struct Options {
  bool headless = false;
  std::optional<std::string> dataDir;  // --data-dir
  std::uint64_t seed = 0;              // --seed; 0: from the clock
  long frames = -1;                    // --frames: stop after this many frames (-1: run on)
  std::string screenshot;              // --screenshot: PNG of the last frame (headless)
  std::string configFile;              // --config-file: the configuration file
  std::vector<std::string> config;     // --config key=value, repeatable
  bool demoUi = false;                 // --demo-ui: the interface demo screen
  std::string script;                  // --script: the headless driver's script
  std::string outputDir;               // --output: where the script's files go
  double timeScale = 1.0;              // --time-scale: logical seconds per real second
  int windowSlot = 0;                  // --window-slot I/N: place I-1 (from 0) of
  int windowSlots = 1;                 // N side by side; 1 place: centred
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParseResult ParseOptions(const std::vector<std::string>& args);
// The short form, printed with a command line that was not understood.
std::string Usage();
// --help: every flag and what it does, where data and logs go, the exit
// statuses and the configuration keys with their defaults.
std::string Help();
// --version.
std::string VersionText();

}  // namespace ps::app
