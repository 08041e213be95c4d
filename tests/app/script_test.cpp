// The headless driver: what its scripts say, and a run against a small
// screen on the manual clock with real fonts, taps and typing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/script.h"
#include "platform/input/input.h"
#include "platform/render/software_renderer.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "presentation/browser/browser_keyboard.h"
#include "tests/support/world.h"

namespace pawnstride::test {
namespace {

using Kind = app::ScriptAction::Kind;

// Line numbers count from 1 and include the comment and the blank line, which yield no action: 16
// script lines give 14 actions. The script also covers a "\r\n" ending, escaped quotes, and
// seconds written with and without the "s".
TEST(Script, ReadsEveryActionWithItsArgumentsAndLine) {
  const auto parsed = app::ParseScript(
      "# start\n"
      "wait 4.5s\n"
      "wait 30 frames\r\n"
      "\n"
      "tap Canvas/Form/Create\n"
      "type Canvas/Form/Name \"Ada \\\"A\\\" L\"\n"
      "choose Canvas/Menu English\n"
      "expect active Canvas/Lobby within 20s\n"
      "expect inactive Canvas/Splash\n"
      "expect text Canvas/Title \"Your turn\" within 2.5\n"
      "screenshot lobby.png\n"
      "dump scene.json\n"
      "play until Canvas/End within 90s\n"
      "page WebGLInputCtrl.SetIsMobileDevice true\n"
      "speed 8\n"
      "quit\n");
  ASSERT_EQ(parsed.error, "");
  const struct {
    Kind kind;
    std::string path, text;
    double amount;
    int line;
  } want[] = {
      {Kind::WaitSeconds, "", "", 4.5, 2},
      {Kind::WaitFrames, "", "", 30, 3},
      {Kind::Tap, "Canvas/Form/Create", "", 0, 5},
      {Kind::Type, "Canvas/Form/Name", "Ada \"A\" L", 0, 6},
      {Kind::Choose, "Canvas/Menu", "English", 0, 7},
      {Kind::ExpectActive, "Canvas/Lobby", "", 20, 8},
      {Kind::ExpectInactive, "Canvas/Splash", "", 10, 9},
      {Kind::ExpectText, "Canvas/Title", "Your turn", 2.5, 10},
      {Kind::Screenshot, "", "lobby.png", 0, 11},
      {Kind::Dump, "", "scene.json", 0, 12},
      {Kind::PlayUntil, "Canvas/End", "", 90, 13},
      {Kind::Page, "WebGLInputCtrl.SetIsMobileDevice", "true", 0, 14},
      {Kind::Speed, "", "", 8, 15},
      {Kind::Quit, "", "", 0, 16},
  };
  // Stops the test on a wrong count, because the loop below indexes the parsed actions by the
  // table's length.
  ASSERT_EQ(parsed.actions.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& a = parsed.actions[i];
    EXPECT_EQ(a.kind, want[i].kind) << i;
    EXPECT_EQ(a.path, want[i].path) << i;
    EXPECT_EQ(a.text, want[i].text) << i;
    EXPECT_DOUBLE_EQ(a.amount, want[i].amount) << i;
    EXPECT_EQ(a.line, want[i].line) << i;
  }
}

TEST(Script, RefusesWhatItDoesNotUnderstandNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"wait\n", "line 1: wait takes seconds (4.5s) or frames (30 frames)"},
      {"tap A\nwait -1s\n", "line 2: wait takes seconds (4.5s) or frames (30 frames)"},
      {"type A \"open\n", "line 1: unclosed quote"},
      {"expect visible A\n", "line 1: expect active|inactive PATH, or expect text PATH TEXT"},
      {"expect active A within soon\n", "line 1: within takes seconds (20s)"},
      {"expect active A B\n", "line 1: unexpected words after the expectation"},
      {"jump A\n", "line 1: not understood: jump A"},
      {"play until A B\n", "line 1: play until PATH [within Ns]"},
      {"speed 50\n", "line 1: speed takes a number from 0.1 to 20"},
  };
  for (const auto& c : cases) {
    const auto parsed = app::ParseScript(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    EXPECT_TRUE(parsed.actions.empty());
  }
}

// A form: a name field, a drop-down, a button that shows a greeting.
struct Screen {
  // The creation order Name, Menu, Go, Greeting is also the child order that the dump test
  // indexes. The centres lie 70 apart and the boxes are 50 high, so no two overlap, and all fit
  // the 300 high screen (the lowest ends at -135 of -150).
  Screen() {
    ps::Device& d = world.device();
    fonts.RegisterSystemFonts();
    ui.screen().SetSize(400, 300);
    ps::GameObject* canvas = ps::ui::CreateUiObject(d, "Canvas");
    canvas->AddComponent<ps::ui::Canvas>();
    auto place = [&](const char* name, float y) {
      ps::GameObject* o = ps::ui::CreateUiObject(d, name, canvas);
      auto* rt = o->GetComponent<ps::ui::RectTransform>();
      rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
      rt->anchoredPosition = {0, y};
      rt->sizeDelta = {300, 50};
      o->AddComponent<ps::ui::Image>();
      return o;
    };
    ps::GameObject* fieldObject = place("Name", 100);
    field = fieldObject->AddComponent<ps::ui::InputField>();
    ps::GameObject* shown = ps::ui::CreateUiObject(d, "Text", fieldObject);
    field->textComponent = ps::Ref<ps::ui::Text>(shown->AddComponent<ps::ui::Text>());
    menu = place("Menu", 30)->AddComponent<ps::ui::Dropdown>();
    menu->AddOptions({"English", "Arabic"});
    ps::GameObject* buttonObject = place("Go", -40);
    auto* button = buttonObject->AddComponent<ps::ui::Button>();
    greeting = place("Greeting", -110);
    auto* text = greeting->AddComponent<ps::ui::Text>();
    // Hidden until the button is clicked, so an active greeting shows that the tap arrived.
    greeting->SetActive(false);
    // Reads the field and the menu at click time, so the greeting proves that typing and choosing
    // reached the widgets. The handler captures `this`, so a Screen must stay where it was built.
    button->onClick.AddListener([this, text] {
      text->text = "Hello " + field->text() + " (" + menu->options[menu->value()].text + ")";
      greeting->SetActive(true);
    });
  }

  // Runs the script to its end; the status it ended with.
  app::ScriptRunner::Status Run(const std::string& script, std::string* failure = nullptr) {
    const auto parsed = app::ParseScript(script);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(parsed.error, "");
    app::ScriptRunner runner(world.device(), ui, input, parsed.actions, folder.string());
    // Each turn is one frame: the runner acts, the world advances 0.05 s, the runner looks at the
    // result. The bound of 2000 turns is 100 s of world time, after which a stuck script is
    // reported as a failure and does not hang the test.
    for (int frame = 0; frame < 2000; ++frame) {
      const auto status = runner.BeforeFrame();
      if (status != app::ScriptRunner::Status::Running) {
        if (failure) *failure = runner.failure();
        return status;
      }
      world.Step(0.05);
      runner.AfterFrame();
    }
    ADD_FAILURE() << "script did not end";
    return app::ScriptRunner::Status::Running;
  }

  // The declaration order matters: the members below are built from the world's device, and the UI
  // system takes pointers to the fonts, the renderer and the input. Destruction runs in reverse,
  // so the UI system goes first.
  ps::test::World world;
  ps::TtfFontCache fonts{world.device().log()};
  ps::SoftwareRenderer renderer;
  ps::InputSystem input{world.device()};
  ps::ui::UiSystem ui{world.device(), ps::ui::UiBackends{&fonts, &renderer, &input}};
  ps::ui::InputField* field = nullptr;
  ps::ui::Dropdown* menu = nullptr;
  ps::GameObject* greeting = nullptr;
  // Only a path; a test that writes files creates the folder and removes it. The test's name in it
  // keeps tests from sharing one.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("pawnstride-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The star may stand for nothing ("ac" fits "a*c"), and the pattern must cover the whole text:
// "abcb" fits "a*b" only if the star runs past the first "b". An empty pattern does not match "x".
TEST(Script, TextPatternsTakeAStarForAnyRun) {
  const struct {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"Player3", "Player3", true},
      {"Player3", "Player*", true},
      {"Player", "Player*", true},
      {"Play", "Player*", false},
      {"", "*", true},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcb", "a*b", true},
      {"abd", "a*c", false},
      {"x", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::TextMatches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(Script, TypesChoosesTapsAndExpectsThenWritesItsFiles) {
  Screen s;
  // Screen only forms the path, so the folder is made before the screenshot and the dump are
  // written.
  std::filesystem::create_directories(s.folder);
  std::string failure;
  // The greeting is expected inactive before the tap and active after it, so the tap has to be
  // what shows it.
  const auto status = s.Run(
      "type Canvas/Name Ada\n"
      "choose Canvas/Menu Arabic\n"
      "expect inactive Canvas/Greeting\n"
      "tap Canvas/Go\n"
      "expect text Canvas/Greeting \"Hello Ada (Arabic)\" within 1s\n"
      "expect active Canvas/Greeting\n"
      "screenshot shot.png\n"
      "dump scene.json\n",
      &failure);
  EXPECT_EQ(status, app::ScriptRunner::Status::Passed) << failure;
  EXPECT_GT(std::filesystem::file_size(s.folder / "shot.png"), 0u);
  std::ifstream in(s.folder / "scene.json");
  // Parsing with exceptions off turns broken JSON into a discarded value. The ASSERT that follows
  // stops the test before anything is looked up in it.
  const auto dump = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(dump.is_discarded());
  const auto& canvas = dump["roots"][0];
  EXPECT_EQ(canvas["name"], "Canvas");
  // Indexes follow the order in which Screen creates its children: 3 is the greeting, 1 the menu.
  // The menu's value of 1 is the second option, Arabic, counted from 0.
  EXPECT_EQ(canvas["children"][3]["path"], "Canvas/Greeting");
  EXPECT_EQ(canvas["children"][3]["text"], "Hello Ada (Arabic)");
  EXPECT_EQ(canvas["children"][1]["value"], 1);
  std::filesystem::remove_all(s.folder);
}

TEST(Script, PageCallsGoThroughTheBridgeAndARefusedOneFailsTheRun) {
  Screen s;
  auto* input = s.world.device().CreateObject("WebGLInput")->AddComponent<WebGLInputCtrl>();
  std::string failure;
  EXPECT_EQ(s.Run("page WebGLInputCtrl.SetIsMobileDevice true\n", &failure),
            app::ScriptRunner::Status::Passed)
      << failure;
  EXPECT_TRUE(input->Is_MobileDevice());
  EXPECT_EQ(s.Run("page Application.Quit now\n", &failure), app::ScriptRunner::Status::Failed);
  EXPECT_EQ(failure, "script line 1: page: Application.Quit was not taken (see the log)");
}

TEST(Script, AFailedExpectationEndsTheRunAndSaysWhatItFound) {
  // The expected texts carry the run's state. In the first case nothing was typed, so the greeting
  // has two spaces after "Hello" and the menu's first option. Limits appear with six decimals, so
  // 0.5 becomes 0.500000.
  const struct {
    const char* script;
    const char* failure;
  } cases[] = {
      {"tap Canvas/Go\nexpect text Canvas/Greeting \"Hi\" within 0.5s\n",
       "script line 2: expected text Canvas/Greeting \"Hi\" within 0.500000 s; found \"Hello  "
       "(English)\""},
      {"expect active Canvas/Greeting within 0.2s\n",
       "script line 1: expected active Canvas/Greeting within 0.200000 s; found inactive"},
      {"expect active Canvas/Nothing within 0s\n",
       "script line 1: expected active Canvas/Nothing within 0.000000 s; found not found"},
      {"tap Canvas/Greeting\n", "script line 1: tap: Canvas/Greeting is inactive"},
      {"choose Canvas/Menu French\n",
       "script line 1: choose: no option \"French\" in Canvas/Menu (offered: \"English\", "
       "\"Arabic\")"},
  };
  for (const auto& c : cases) {
    // A new screen for each case, since the tap in the first one leaves the greeting active and
    // the later cases expect it inactive.
    Screen s;
    std::string failure;
    EXPECT_EQ(s.Run(c.script, &failure), app::ScriptRunner::Status::Failed) << c.script;
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace pawnstride::test
