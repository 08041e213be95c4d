/*
 * Turns the command-line words into an Options value, going left to right and stopping at the
 * first problem. The problem is told in the result's error text, while options read before it keep
 * their values, so a caller must look at error before using them.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>

namespace ps::app {

namespace {
// The whole text must be the number: "12" passes, while "12x", " 12" and an empty text fail, as
// does a value too large for T. After "12x" out already holds 12, so use it only on true.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}
}  // namespace

std::string Usage() {
  return "usage: pawnstride [--headless] [--data-dir DIR] [--seed N] [--frames N]\n"
         "                  [--screenshot FILE.png] [--config-file FILE] [--config KEY=VALUE]...\n"
         "                  [--demo-ui]"
         " [--script FILE] [--output DIR]\n"
         "                  [--time-scale K]\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps i onto the next argument, so that the loop doesn't read it again as an option. It is
    // taken whatever it looks like: "--script --headless" names a script "--headless".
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
      // The range is tested in negated form so that "nan", for which both comparisons are false,
      // is refused too. An empty value reads as 0 and falls below 0.1.
      if (!end || *end != '\0' || !(r.options.timeScale >= 0.1 && r.options.timeScale <= 20))
        r.error = "--time-scale takes a number from 0.1 to 20";
    } else if (a == "--config-file") {
      if (!value(r.options.configFile)) break;
    } else if (a == "--config") {
      if (!value(v)) break;
      if (v.find('=') == std::string::npos) r.error = "--config takes KEY=VALUE";
      r.options.config.push_back(v);
    } else {
      r.error = "unknown argument " + a;
    }
    if (!r.error.empty()) break;
  }
  return r;
}

}  // namespace ps::app
