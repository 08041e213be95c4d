#pragma once
// Small helpers for the session's screens, which are built in code: plain
// interface objects placed by anchors, flat images, texts, buttons with
// a caption and input fields with a placeholder.

#include <functional>
#include <string>

#include "platform/scene/component.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace pawnstride::ui_kit {

using ps::ui::Color;
using ps::ui::Vec2;

ps::GameObject* Ui(ps::GameObject* parent, std::string name);
// A root canvas of `name` scaled to a 1080 x 1920 reference, drawn at `order`.
ps::GameObject* Canvas(ps::Device& device, std::string name, int order);
void Stretch(ps::GameObject* object, float left = 0, float right = 0, float top = 0,
             float bottom = 0);
void At(ps::GameObject* object, Vec2 anchor, Vec2 size, Vec2 position);
ps::ui::Image* Image(ps::GameObject* object, Color color);
ps::ui::Text* Label(ps::GameObject* object, const std::string& text, int size, Color color,
                    ps::TextAnchor alignment = ps::TextAnchor::MiddleCenter,
                    ps::FontStyle style = ps::FontStyle::Normal);
// A button with a flat face and a caption child "Text"; `click` is owned by
// `owner`.
ps::ui::Button* Button(ps::GameObject* object, const std::string& caption, Color face,
                       ps::Component* owner, std::function<void()> click);
// An input field with a child "Text" and a grey placeholder "Placeholder".
ps::ui::InputField* Field(ps::GameObject* object, const std::string& placeholder);

inline constexpr Color kNavy{0.10f, 0.14f, 0.32f, 1.0f};
inline constexpr Color kPanel{0.97f, 0.97f, 0.99f, 1.0f};
inline constexpr Color kInk{0.13f, 0.13f, 0.22f, 1.0f};
inline constexpr Color kGreen{0.20f, 0.62f, 0.36f, 1.0f};
inline constexpr Color kRed{0.82f, 0.26f, 0.26f, 1.0f};
inline constexpr Color kGrey{0.55f, 0.57f, 0.62f, 1.0f};
inline constexpr Color kGold{0.95f, 0.74f, 0.20f, 1.0f};

}  // namespace pawnstride::ui_kit
