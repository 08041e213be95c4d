#pragma once
// One device with the interface layer and the system fonts, a root canvas
// at scale 1 and helpers to place texts.

#include <string>

#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "tests/ui/ui_world.h"

namespace pawnstride::test {

class RtlWorld : public ps::test::UiWorld {
 public:
  RtlWorld() : UiWorld(1080, 1920) { canvas = MakeCanvas("Canvas"); }

  // A plain text of w x h canvas units.
  ps::ui::Text* TextBox(const std::string& name, float w, float h, const std::string& text,
                        ps::GameObject* parent = nullptr, int fontSize = 28) {
    auto* t = Box(name, parent ? parent : canvas, 10, 10, w, h)->AddComponent<ps::ui::Text>();
    t->text = text;
    t->font = "NotoSansArabic";
    t->fontSize = fontSize;
    t->verticalOverflow = ps::VerticalOverflow::Overflow;
    return t;
  }
  void Language(const std::string& code) {
    device().settings().SetString("SelectedLanguagePrefs", code);
  }
  void RunFor(double seconds) { world.RunFor(seconds, 0.05); }

  ps::GameObject* canvas = nullptr;
};

}  // namespace pawnstride::test
