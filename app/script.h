#pragma once
// The headless driver's scripts: one action per line, "#" starts a comment.
//
//   wait 4.5s | wait 30 frames        logical seconds, or frames
//   tap PATH                          a synthetic tap on the object's centre
//   type PATH TEXT                    taps the field, then types TEXT
//   choose PATH OPTION                selects the drop-down option by its text
//   expect active PATH [within Ns]    the object is active in the hierarchy
//   expect inactive PATH [within Ns]  the object is missing or inactive
//   expect text PATH TEXT [within Ns] the object's text matches TEXT, in which
//                                     "*" stands for any run of characters
//   screenshot FILE                   PNG of the next drawn frame
//   dump FILE                         the scenes as JSON
//   play until PATH [within Ns]       plays the local seat (AutoPlayer) until
//                                     the object is active (default 600 s)
//   page CALL [TEXT]                  a call of the hosting page through the
//                                     page bridge ("Component.Method"); fails
//                                     when the bridge does not take it
//   speed K                           logical time runs K times as fast as the
//                                     clock from now on (0.1 to 20); dates
//                                     and file names keep the real time
//   quit                              ends the run (passed)
//
// PATH is an object path from a root of the active or the kept scene
// ("RegistrationCanvas/Form/NameField"); TEXT and OPTION may be quoted with
// "..." (\" and \\ inside). Expectations wait up to 10 s of logical time
// unless told otherwise; relative FILEs land in the run's output folder.
// A failed expectation ends the run and says what was found instead.
// Thread: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/autoplay.h"
#include "platform/scene/device.h"

namespace ps {
class InputSystem;
namespace ui {
class UiSystem;
}
}  // namespace ps

namespace pawnstride::app {

struct ScriptAction {
  enum class Kind {
    WaitSeconds,
    WaitFrames,
    Tap,
    Type,
    Choose,
    ExpectActive,
    ExpectInactive,
    ExpectText,
    Screenshot,
    Dump,
    PlayUntil,
    Page,
    Speed,
    Quit
  };
  Kind kind = Kind::WaitFrames;
  std::string path;   // an object path, or the page call's name
  std::string text;   // the typed text, option, expected text or file
  double amount = 0;  // seconds or frames of a wait; an expectation's limit
  int line = 0;       // 1-based line of the script
};

struct ParsedScript {
  std::vector<ScriptAction> actions;
  std::string error;  // "line N: ..." when the script was not understood
};

ParsedScript ParseScript(std::string_view text);

// The scenes of `device` as JSON: every object with its name, path, active
// flags, component type names, texts and children.
std::string DumpScene(const ps::Device& device);

// An object by path from a root of the active or the kept scene, inactive
// ones included; null when there is none.
ps::GameObject* FindByPath(const ps::Device& device, std::string_view path);

// `text` matches `pattern`, in which "*" stands for any run of characters.
bool TextMatches(std::string_view text, std::string_view pattern);

// Runs a script against one device, one step before each frame.
class ScriptRunner {
 public:
  enum class Status { Running, Passed, Failed };

  ScriptRunner(ps::Device& device, ps::ui::UiSystem& ui, ps::InputSystem& input,
               std::vector<ScriptAction> actions, std::string outputFolder);

  // What a speed action changes (main's clock); without it speed is logged
  // and ignored.
  std::function<void(double)> setSpeed;

  // Called before each frame; does what the current actions ask and tells
  // whether the script goes on.
  Status BeforeFrame();
  // Called after each frame (writes screenshots of the frame just drawn).
  void AfterFrame();
  // What failed, with the line; empty while nothing failed.
  const std::string& failure() const { return failure_; }

 private:
  bool Fail(const ScriptAction& a, std::string what);
  std::string OutputPath(const std::string& file) const;
  // True when the action is done; false to come back next frame.
  bool Run(const ScriptAction& a);
  bool Expect(const ScriptAction& a);

  ps::Device& device_;
  ps::ui::UiSystem& ui_;
  ps::InputSystem& input_;
  std::vector<ScriptAction> actions_;
  std::string outputFolder_;
  std::size_t next_ = 0;
  bool started_ = false;  // the current action began (waits, typing)
  double startedAt_ = 0;
  long framesLeft_ = 0;
  bool tapped_ = false;  // a typing action focused its field
  AutoPlayer player_;
  std::string pendingShot_;
  std::string failure_;
  bool failed_ = false;
};

}  // namespace pawnstride::app
