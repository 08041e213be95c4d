/*
 * Turns the command line into a ParseResult and builds the texts that describe it. ParseOptions
 * walks the arguments once, fills the options as it goes and stops at the first error, which it
 * leaves as a message in the result. Nothing here prints, exits or opens a file; acting on the
 * result is left to the caller. Help starts with Usage and ends with a list made from the
 * configuration's own key table. An option's name and limits stand both in the parser and in these
 * texts, so a change to one needs the same change in the other.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "platform/config/config.h"

namespace ps::app {

namespace {
// Accepts the text only if the number takes up all of it: "12" passes, while "12x" stops at the x
// and fails. Empty text, a leading space and a leading plus sign fail too. On failure `out` may
// already hold the part that was read, as 12 from "12x", so callers must go by the return value.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}
}  // namespace

std::string Usage() {
  return "usage: pawnstride [--headless] [--data-dir DIR] [--config-file FILE]\n"
         "                  [--config KEY=VALUE]... [--seed N] [--frames N]\n"
         "                  [--screenshot FILE.png] [--script FILE] [--output DIR]\n"
         "                  [--time-scale K] [--window-slot I/N] [--demo-ui]\n"
         "                  [--version] [--help]\n";
}

std::string VersionText() {
  return std::string("pawnstride ") + PAWNSTRIDE_VERSION + "\n";
}

// The options are fixed text, while the keys come from config::Keys(), so a new key shows up here
// without an edit.
std::string Help() {
  std::string out = Usage();
  out +=
      "\n"
      "The quiz board game: opens its window (or, with --headless, draws its\n"
      "frames off screen), downloads the campaign from the content service and\n"
      "meets the other players on the room service.\n"
      "\n"
      "  --headless            no window; frames are drawn off screen\n"
      "  --data-dir DIR        the player's data folder: settings, downloaded\n"
      "                        campaigns, stored reports and pawnstride.log;\n"
      "                        made if missing (default: $PAWNSTRIDE_DATA_DIR, else\n"
      "                        $XDG_DATA_HOME/pawnstride, else\n"
      "                        ~/.local/share/pawnstride)\n"
      "  --config-file FILE    read the configuration from FILE (key = value lines)\n"
      "  --config KEY=VALUE    set one key after the file (repeatable; later wins)\n"
      "  --seed N              seed of the game's random numbers (default: the clock)\n"
      "  --frames N            stop after N frames\n"
      "  --screenshot FILE.png write the last frame as a PNG at the end\n"
      "  --script FILE         play the actions of FILE (app/script.h), then exit:\n"
      "                        0 when the script passed, 1 when it failed\n"
      "  --output DIR          where the script's screenshots and dumps go; made if\n"
      "                        missing (default: the current folder)\n"
      "  --time-scale K        logical seconds per real second, 0.1 to 20 (default\n"
      "                        1); dates and file names keep the real time\n"
      "  --window-slot I/N     the window takes place I of N side by side across the\n"
      "                        screen, shrunk to fit (default: one, centred)\n"
      "  --demo-ui             the interface demo screen instead of the game\n"
      "  --version             print the version and exit\n"
      "  -h, --help            print this help and exit\n"
      "\n"
      "Logs go to stderr and to pawnstride.log in the data folder.\n"
      "Exit status: 0 when the game ended normally (or its script passed); 1 when\n"
      "it could not start (data folder, window, fonts) or its script failed; 2 for\n"
      "a command line, script or configuration that is not understood, which\n"
      "stops the start with its file:line messages.\n"
      "\n"
      "Configuration keys (default in brackets; docs/CONFIG.md has the details):\n";
  // Each key, its meaning wrapped to 79 columns below the key's column.
  constexpr std::size_t kIndent = 27;
  constexpr std::size_t kWidth = 79;
  for (const config::Key& key : config::Keys()) {
    std::string text(key.meaning);
    text += " [";
    // An empty default is spelled out, as the brackets would otherwise hold nothing.
    text += key.defaultValue.empty() ? "empty" : std::string(key.defaultValue);
    text += "]";
    std::string line = "  " + std::string(key.name);
    // A name needs at least one space before its meaning. With the two leading spaces, 24
    // characters still fit (2 + 24 + 1 = 27); a name of 25 gets a line of its own and the meaning
    // starts below it.
    if (line.size() + 1 > kIndent) {
      out += line + "\n";
      line.clear();
    }
    line.resize(kIndent, ' ');
    std::size_t column = kIndent;
    std::istringstream words(text);
    bool first = true;
    for (std::string word; words >> word;) {
      // The 1 is the space before the word. At column 70 a word of 8 ends exactly at 79 and stays;
      // one of 9 moves down. The first word of a line is never moved, so a word wider than the 52
      // free columns overruns instead of leaving a blank line.
      if (!first && column + 1 + word.size() > kWidth) {
        out += line + "\n";
        line.assign(kIndent, ' ');
        column = kIndent;
        first = true;
      }
      if (!first) {
        line += ' ';
        ++column;
      }
      line += word;
      column += word.size();
      first = false;
    }
    // Writes the last line, which the loop leaves pending.
    out += line + "\n";
  }
  return out;
}

// When `error` is set, the options hold whatever was read before it and possibly the refused
// value. For a repeated option the last value wins, except --config, which collects. --help and
// --version don't end the walk, so a bad argument after them is still an error.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as it stands, even one that starts with dashes, and moves `i` so
    // that the loop doesn't read it as an option. `a` still refers to the option itself, which the
    // message needs.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      r.options.headless = true;
    } else if (a == "--demo-ui") {
      r.options.demoUi = true;
    } else if (a == "--help" || a == "-h") {
      r.options.help = true;
    } else if (a == "--version") {
      r.options.version = true;
    } else if (a == "--window-slot") {
      if (!value(v)) break;
      const auto slash = v.find('/');
      int slot = 0, slots = 0;
      // The order matters: the slash must be known before the text is cut, and both numbers parsed
      // before they are compared. "2/3/4" fails because "3/4" is not a number.
      if (slash == std::string::npos || !ParseNumber(v.substr(0, slash), slot) ||
          !ParseNumber(v.substr(slash + 1), slots) || slots < 1 || slots > 4 || slot < 1 ||
          slot > slots) {
        r.error = "--window-slot takes I/N with 1 <= I <= N <= 4";
      } else {
        // Counted from 1 on the command line and from 0 inside: "2/4" gives slot 1 of 4.
        r.options.windowSlot = slot - 1;
        r.options.windowSlots = slots;
      }
    } else if (a == "--data-dir") {
      if (!value(v)) break;
      r.options.dataDir = v;
    } else if (a == "--seed") {
      if (!value(v)) break;
      if (!ParseNumber(v, r.options.seed)) r.error = "--seed takes a whole number";
    } else if (a == "--frames") {
      if (!value(v)) break;
      if (!ParseNumber(v, r.options.frames) || r.options.frames < 0)
        r.error = "--frames takes a whole number";
    } else if (a == "--screenshot") {
      if (!value(r.options.screenshot)) break;
    } else if (a == "--script") {
      if (!value(r.options.script)) break;
    } else if (a == "--output") {
      if (!value(r.options.outputDir)) break;
    } else if (a == "--time-scale") {
      if (!value(v)) break;
      char* end = nullptr;
      r.options.timeScale = std::strtod(v.c_str(), &end);
      // The range is tested in the positive and then negated so that "nan" is refused as well.
      // Empty text reads as 0 and falls to the same test.
      if (!end || *end != '\0' || !(r.options.timeScale >= 0.1 && r.options.timeScale <= 20))
        r.error = "--time-scale takes a number from 0.1 to 20";
    } else if (a == "--config-file") {
      if (!value(r.options.configFile)) break;
    } else if (a == "--config") {
      if (!value(v)) break;
      if (v.find('=') == std::string::npos) r.error = "--config takes KEY=VALUE";
      // Kept in the order given, which the promise that the later one wins depends on. Only the
      // equals sign is checked here, not whether the key exists.
      r.options.config.push_back(v);
    } else {
      r.error = "unknown argument " + a;
    }
    // Stopping here keeps the first message from being overwritten by a later one.
    if (!r.error.empty()) break;
  }
  return r;
}

}  // namespace ps::app
