#pragma once
// Small look-ups the round and its panel share: null texts read as "", and
// the text component of a named child.

#include <string>

#include "platform/scene/object.h"
#include "platform/ui/text.h"
#include "quiz/set/question_set.h"

namespace pawnstride::round_detail {

inline std::string TextOf(const NullableText& text) {
  return text.value_or(std::string());
}

// The Text of `object`'s child at the relative path `child`, or null.
inline ps::ui::Text* ChildText(ps::GameObject* object, const char* child) {
  if (!object) return nullptr;
  auto* found = object->Find(child);
  return found ? found->GetComponent<ps::ui::Text>() : nullptr;
}

}  // namespace pawnstride::round_detail
