/*
 * Drives the running game from a text script that taps, types, waits and checks what the scene
 * holds. ParseScript turns the text into a list of actions, and ScriptRunner works through them in
 * order. For each frame the caller calls BeforeFrame, lets the frame run and then calls
 * AfterFrame, as long as the status is Running. One action may stay current over many frames, and
 * a failure in either call ends the script at the next BeforeFrame. Objects are looked up by path
 * on each try and not kept, so they may come and go between frames.
 */
#include "app/script.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/image/image.h"
#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "presentation/browser/page_bridge.h"

namespace pawnstride::app {
namespace {

// Limits in device time for lines that give no "within".
constexpr double kDefaultExpectSeconds = 10.0;
constexpr double kDefaultPlaySeconds = 600.0;

// Splits a line into words; "..." is one word with \" and \\ inside.
bool Words(std::string_view line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quote opens a quoted word only at the word's start; inside a plain word it is an ordinary
    // character. The closing quote ends the word at once, so "a"b gives two words, and "" gives an
    // empty one.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Whatever follows a backslash is taken as it stands, which lets a quote in without ending
        // the word. There are no other escapes: \n gives the letter n.
        if (c == '\\' && i < line.size()) {
          word.push_back(line[i++]);
          continue;
        }
        word.push_back(c);
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    out.push_back(std::move(word));
  }
  return true;
}

// "4.5s" or "4.5" followed by "s".
bool Seconds(const std::string& word, double& out) {
  // One "s" at most is dropped and the rest must be a number to its last character: "4.5s" gives
  // 4.5, while "s", "4.5ms" and "-1s" fail. out may have changed even when the result is false.
  std::string number = word;
  if (!number.empty() && number.back() == 's') number.pop_back();
  if (number.empty()) return false;
  char* end = nullptr;
  out = std::strtod(number.c_str(), &end);
  return end && *end == '\0' && out >= 0;
}

// __cxa_demangle allocates its result with malloc, so it is released with free, and only after
// name has its copy. If demangling fails the raw type name is used.
std::string TypeName(const ps::Component& c) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(c).name();
  std::free(demangled);
  return name;
}

// The text an object shows: its field, its text or its text-mesh text.
const std::string* TextOf(const ps::GameObject& o) {
  // The field comes first, so an object with both a field and a text reports the field's content.
  // The result points into the component: read it at once and don't keep it across frames.
  if (auto* field = o.GetComponent<ps::ui::InputField>()) return &field->text();
  if (auto* text = o.GetComponent<ps::ui::Text>()) return &text->text;
  if (auto* mesh = o.GetComponent<ps::ui::TextMeshText>()) return &mesh->text;
  return nullptr;
}

nlohmann::ordered_json DumpObject(const ps::GameObject& o) {
  nlohmann::ordered_json j;
  j["name"] = o.name();
  j["path"] = o.path();
  j["activeSelf"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  // ordered_json stores its keys in a vector, so adding a key to j can move the values already
  // there. This reference must therefore be done with before "text" and the later keys are added,
  // and "children" is filled last for the same reason.
  auto& components = j["components"] = nlohmann::ordered_json::array();
  for (const auto& c : o.components())
    if (!c->destroyed()) components.push_back(TypeName(*c));
  if (const std::string* text = TextOf(o)) j["text"] = *text;
  if (auto* toggle = o.GetComponent<ps::ui::Toggle>()) j["isOn"] = toggle->isOn();
  if (auto* drop = o.GetComponent<ps::ui::Dropdown>()) j["value"] = drop->value();
  auto& children = j["children"] = nlohmann::ordered_json::array();
  for (const auto& child : o.children()) children.push_back(DumpObject(*child));
  return j;
}

// For "A/B/C" this takes a root named A and asks it for "B/C". Several roots may share a name: if
// the first one has no such child, the search goes on with the next.
ps::GameObject* FindIn(const std::vector<std::shared_ptr<ps::GameObject>>& roots,
                       std::string_view path) {
  const std::size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (const auto& root : roots) {
    if (root->destroyed() || root->name() != first) continue;
    if (slash == std::string_view::npos) return root.get();
    if (auto* found = root->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

}  // namespace

// The pattern must cover the whole text, and each "*" stands for any run of characters, even none.
// With "Score * of *" and "Score 12 of 20", the head "Score " is cut off, then the rest " of *" is
// tried from position 6 on and fits at 8. The tries go up to and including the text's end, which
// lets a closing "*" match.
bool TextMatches(std::string_view text, std::string_view pattern) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return text == pattern;
  const std::string_view head = pattern.substr(0, star);
  if (text.substr(0, head.size()) != head) return false;
  const std::string_view rest = pattern.substr(star + 1);
  // The first "*" takes as little as it must: try every split.
  for (std::size_t at = head.size(); at <= text.size(); ++at)
    if (TextMatches(text.substr(at), rest)) return true;
  return false;
}

// Reads one action per line and stops at the first mistake. Each verb is tested together with its
// number of words, so a known verb with too many or too few words mostly ends at "not understood".
ParsedScript ParseScript(std::string_view text) {
  using Kind = ScriptAction::Kind;
  ParsedScript out;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and comments count too, so that the number agrees with a text editor's.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> w;
    std::string error;
    const auto fail = [&](const std::string& what) {
      out.error = "line " + std::to_string(number) + ": " + what;
      // Dropping the actions read so far keeps a script with a mistake from being run halfway.
      out.actions.clear();
      return out;
    };
    if (!Words(line, w, error)) return fail(error);
    if (w.empty() || w[0][0] == '#') continue;
    ScriptAction a;
    a.line = number;
    const std::string& verb = w[0];
    if (verb == "wait") {
      if (w.size() == 3 && w[2] == "frames") {
        char* e = nullptr;
        a.amount = std::strtod(w[1].c_str(), &e);
        if (!e || *e != '\0' || a.amount < 0) return fail("wait: not a number of frames");
        a.kind = Kind::WaitFrames;
      } else if (w.size() == 2 && Seconds(w[1], a.amount)) {
        a.kind = Kind::WaitSeconds;
      } else {
        return fail("wait takes seconds (4.5s) or frames (30 frames)");
      }
    } else if (verb == "tap" && w.size() == 2) {
      a.kind = Kind::Tap;
      a.path = w[1];
    } else if ((verb == "type" || verb == "choose") && w.size() == 3) {
      a.kind = verb == "type" ? Kind::Type : Kind::Choose;
      a.path = w[1];
      a.text = w[2];
    } else if (verb == "expect" && w.size() >= 3) {
      // rest is the index of the first word after the expectation: 3 for active and inactive, 4
      // for text. In "expect text A/B Hi within 20s" there are 6 words, which is rest + 2, so w[4]
      // must be "within" and w[5] is the time.
      std::size_t rest = 3;
      a.path = w[2];
      if (w[1] == "active") {
        a.kind = Kind::ExpectActive;
      } else if (w[1] == "inactive") {
        a.kind = Kind::ExpectInactive;
      } else if (w[1] == "text" && w.size() >= 4) {
        a.kind = Kind::ExpectText;
        a.text = w[3];
        rest = 4;
      } else {
        return fail("expect active|inactive PATH, or expect text PATH TEXT");
      }
      a.amount = kDefaultExpectSeconds;
      if (w.size() == rest + 2 && w[rest] == "within") {
        if (!Seconds(w[rest + 1], a.amount)) return fail("within takes seconds (20s)");
      } else if (w.size() != rest) {
        return fail("unexpected words after the expectation");
      }
    } else if ((verb == "screenshot" || verb == "dump") && w.size() == 2) {
      a.kind = verb == "screenshot" ? Kind::Screenshot : Kind::Dump;
      a.text = w[1];
    } else if (verb == "play" && w.size() >= 3 && w[1] == "until") {
      a.kind = Kind::PlayUntil;
      a.path = w[2];
      a.amount = kDefaultPlaySeconds;
      if (w.size() == 5 && w[3] == "within") {
        if (!Seconds(w[4], a.amount)) return fail("within takes seconds (20s)");
      } else if (w.size() != 3) {
        return fail("play until PATH [within Ns]");
      }
    } else if (verb == "page" && (w.size() == 2 || w.size() == 3)) {
      a.kind = Kind::Page;
      // Here path holds the name handed to the page bridge, not the path of an object.
      a.path = w[1];
      if (w.size() == 3) a.text = w[2];
    } else if (verb == "speed" && w.size() == 2) {
      a.kind = Kind::Speed;
      char* e = nullptr;
      a.amount = std::strtod(w[1].c_str(), &e);
      if (!e || *e != '\0' || !(a.amount >= 0.1 && a.amount <= 20))
        return fail("speed takes a number from 0.1 to 20");
    } else if (verb == "quit" && w.size() == 1) {
      a.kind = Kind::Quit;
    } else {
      return fail("not understood: " + std::string(line));
    }
    out.actions.push_back(std::move(a));
  }
  return out;
}

std::string DumpScene(const ps::Device& device) {
  nlohmann::ordered_json j;
  const ps::Scene* active = device.activeScene();
  j["scene"] = active ? active->name() : "";
  j["buildIndex"] = active ? active->buildIndex() : -1;
  // As in DumpObject, this list has to be filled before "kept" is added to j, which may move it.
  auto& roots = j["roots"] = nlohmann::ordered_json::array();
  if (active)
    for (const auto& root : active->roots())
      if (!root->destroyed()) roots.push_back(DumpObject(*root));
  auto& kept = j["kept"] = nlohmann::ordered_json::array();
  for (const auto& root : device.keptScene().roots())
    if (!root->destroyed()) kept.push_back(DumpObject(*root));
  return j.dump(2);
}

// A leading "/" is optional, and an empty path finds nothing. The active scene is searched first,
// so its object wins over one with the same path in the kept scene.
ps::GameObject* FindByPath(const ps::Device& device, std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  if (const ps::Scene* active = device.activeScene())
    if (auto* found = FindIn(active->roots(), path)) return found;
  return FindIn(device.keptScene().roots(), path);
}

ScriptRunner::ScriptRunner(ps::Device& device, ps::ui::UiSystem& ui, ps::InputSystem& input,
                           std::vector<ScriptAction> actions, std::string outputFolder)
    : device_(device),
      ui_(ui),
      input_(input),
      actions_(std::move(actions)),
      outputFolder_(std::move(outputFolder)),
      player_(device, ui) {}

// Only relative names go below the output folder: with the folder "out", "a.png" becomes
// "out/a.png". Absolute names, and all names when no folder is set, stay as they are.
std::string ScriptRunner::OutputPath(const std::string& file) const {
  const std::filesystem::path p(file);
  if (p.is_absolute() || outputFolder_.empty()) return file;
  return (std::filesystem::path(outputFolder_) / p).string();
}

// Returns true, which to Run's caller means that the action is over. Run and Expect can thus end
// with "return Fail(...)", and BeforeFrame must test failed_ before it moves on.
bool ScriptRunner::Fail(const ScriptAction& a, std::string what) {
  failure_ = "script line " + std::to_string(a.line) + ": " + std::move(what);
  failed_ = true;
  device_.log().Error(failure_);
  return true;
}

// Runs as many actions as it can before the frame: a dump, a speed change or an expectation that
// already holds lets the next action start in the same call. An action that isn't finished stays
// at next_ and is tried again before the next frame.
ScriptRunner::Status ScriptRunner::BeforeFrame() {
  while (!failed_ && next_ < actions_.size()) {
    const ScriptAction& a = actions_[next_];
    if (!Run(a)) return Status::Running;
    if (failed_) break;
    // Moving next_ to the end makes later calls skip the loop as well, so the actions after quit
    // are never run.
    if (a.kind == ScriptAction::Kind::Quit) {
      next_ = actions_.size();
      break;
    }
    ++next_;
    started_ = false;
    // Actions that need the frame to run before the next one is looked at.
    if (a.kind == ScriptAction::Kind::Tap || a.kind == ScriptAction::Kind::Type ||
        a.kind == ScriptAction::Kind::Choose || a.kind == ScriptAction::Kind::Screenshot)
      return Status::Running;
  }
  if (failed_) return Status::Failed;
  // A screenshot asked for last is written after the coming frame.
  return pendingShot_.empty() ? Status::Passed : Status::Running;
}

void ScriptRunner::AfterFrame() {
  if (pendingShot_.empty()) return;
  const std::string path = OutputPath(pendingShot_);
  // The request is cleared before the picture is taken, so a failed screenshot isn't tried again.
  // It also lets BeforeFrame report Passed when nothing else is left.
  pendingShot_.clear();
  std::string error;
  const ps::Image frame = ui_.DrawAndCapture();
  if (frame.empty() || !ps::SavePngFile(frame, path, &error)) {
    failure_ = "screenshot " + path + " not written: " + error;
    failed_ = true;
    device_.log().Error(failure_);
    return;
  }
  device_.log().Info("Screenshot written to " + path);
}

// Makes one try at the action. False means "call again before the next frame"; true means that it
// is over, whether it was done or failed.
bool ScriptRunner::Run(const ScriptAction& a) {
  using Kind = ScriptAction::Kind;
  const double now = device_.time().time();
  // Set up once per action, on its first try; BeforeFrame resets started_ when the action is done.
  // Time limits thus count from when the action was reached, not from the start of the script.
  if (!started_) {
    started_ = true;
    startedAt_ = now;
    framesLeft_ = static_cast<long>(a.amount);
    tapped_ = false;
  }
  switch (a.kind) {
    case Kind::WaitSeconds:
      return now - startedAt_ >= a.amount;
    case Kind::WaitFrames:
      // Counts the frames let through: with 2 the tries see 2, 1 and 0, and the third one succeeds
      // after two frames have run. With 0 the script goes on at once.
      return framesLeft_-- <= 0;
    case Kind::Tap: {
      ps::GameObject* o = FindByPath(device_, a.path);
      if (!o || !o->activeInHierarchy())
        return Fail(a, "tap: " + a.path + (o ? " is inactive" : " not found"));
      ui_.TapObject(*o);
      return true;
    }
    case Kind::Type: {
      ps::GameObject* o = FindByPath(device_, a.path);
      if (!o || !o->activeInHierarchy() || !o->GetComponent<ps::ui::InputField>())
        return Fail(a, "type: " + a.path +
                           (!o                        ? " not found"
                            : !o->activeInHierarchy() ? " is inactive"
                                                      : " is not a field"));
      // Tap to focus in this frame, type in the next one.
      if (!tapped_) {
        ui_.TapObject(*o);
        tapped_ = true;
        return false;
      }
      input_.TypeText(a.text);
      return true;
    }
    // Unlike tap and type, this sets the value directly and doesn't ask for the object to be
    // active. The first option whose text is exactly equal is taken; if there is none, the failure
    // lists those on offer.
    case Kind::Choose: {
      ps::GameObject* o = FindByPath(device_, a.path);
      auto* drop = o ? o->GetComponent<ps::ui::Dropdown>() : nullptr;
      if (!drop) return Fail(a, "choose: " + a.path + (o ? " is not a drop-down" : " not found"));
      std::string offered;
      for (std::size_t i = 0; i < drop->options.size(); ++i) {
        if (drop->options[i].text == a.text) {
          drop->SetValue(static_cast<int>(i));
          return true;
        }
        offered += (i ? ", \"" : "\"") + drop->options[i].text + "\"";
      }
      return Fail(
          a, "choose: no option \"" + a.text + "\" in " + a.path + " (offered: " + offered + ")");
    }
    case Kind::ExpectActive:
    case Kind::ExpectInactive:
    case Kind::ExpectText:
      return Expect(a);
    case Kind::Screenshot:
      pendingShot_ = a.text;
      return true;
    // Written at once, so it shows the scene before the coming frame, whereas a screenshot is
    // taken after it.
    case Kind::Dump: {
      const std::string path = OutputPath(a.text);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << DumpScene(device_) << '\n';
      if (!out) return Fail(a, "dump: " + path + " not written");
      device_.log().Info("Scene dump written to " + path);
      return true;
    }
    // The goal is tested before the time limit, so an object that is active on the last try still
    // counts. Otherwise the player makes one step per frame.
    case Kind::PlayUntil: {
      ps::GameObject* o = FindByPath(device_, a.path);
      if (o && o->activeInHierarchy()) return true;
      if (now - startedAt_ >= a.amount)
        return Fail(
            a, "played " + std::to_string(a.amount) + " s without " + a.path + " becoming active");
      player_.Step();
      return false;
    }
    case Kind::Page:
      if (!PageBridge::Of(device_).Call(a.path, a.text)) {
        return Fail(a, "page: " + a.path + " was not taken (see the log)");
      }
      return true;
    case Kind::Speed:
      // The speed can be changed only where the owner has set this callback. Without it the script
      // goes on with a warning, so the same script can be used in both cases.
      if (setSpeed) {
        setSpeed(a.amount);
      } else {
        device_.log().Warning("script line " + std::to_string(a.line) + ": speed ignored here");
      }
      return true;
    case Kind::Quit:
      return true;
  }
  return true;
}

// Looks once and returns false to look again before the next frame, until the condition holds or
// the time is up. With a limit of 10 and a start at 5.0, the first try at 15.0 or later that
// doesn't hold is the failure.
bool ScriptRunner::Expect(const ScriptAction& a) {
  using Kind = ScriptAction::Kind;
  ps::GameObject* o = FindByPath(device_, a.path);
  std::string found;
  bool holds = false;
  if (a.kind == Kind::ExpectActive) {
    holds = o && o->activeInHierarchy();
    found = o ? "inactive" : "not found";
  } else if (a.kind == Kind::ExpectInactive) {
    // An object that doesn't exist counts as inactive, so this can only fail on an active one,
    // which is why found is fixed.
    holds = !o || !o->activeInHierarchy();
    found = "active";
  } else {
    // The text is compared even if the object is inactive; a script that needs it to be active
    // must expect that separately.
    const std::string* text = o ? TextOf(*o) : nullptr;
    holds = text && TextMatches(*text, a.text);
    found = !o ? "not found" : !text ? "no text" : "\"" + *text + "\"";
  }
  if (holds) return true;
  if (device_.time().time() - startedAt_ < a.amount) return false;
  const char* what = a.kind == Kind::ExpectActive     ? "active"
                     : a.kind == Kind::ExpectInactive ? "inactive"
                                                      : "text";
  std::string expected = std::string(what) + " " + a.path;
  if (a.kind == Kind::ExpectText) expected += " \"" + a.text + "\"";
  return Fail(
      a, "expected " + expected + " within " + std::to_string(a.amount) + " s; found " + found);
}

}  // namespace pawnstride::app
