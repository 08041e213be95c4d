#pragma once
// The built-in category characters: the pictures that stand for the
// categories of the built-in question set while no campaign is stored. Each
// is a round coloured figure with the category's initial, drawn in code, and
// its texture is named by the category number ("1", "2", ...), which is how
// the loader matches a picture to the questions of that number.

#include <memory>
#include <string>
#include <vector>

#include "platform/image/color.h"
#include "platform/image/image.h"
#include "platform/image/texture.h"

namespace pawnstride {

struct DefaultCharacter {
  int number;        // category number, from 1
  const char* name;  // the category name used by the built-in question set
  char letter;       // drawn on the figure
  ps::Rgba8 colour;  // body colour
};

// The built-in characters in number order.
const std::vector<DefaultCharacter>& DefaultCharacters();

// One figure: a filled circle of `body` with a darker rim, two eyes and
// `letter` (A to Z; anything else draws a plain box) in white; transparent
// outside the circle. `size` is clamped to 16..1024 pixels.
ps::Image DrawCharacterPicture(char letter, ps::Rgba8 body, int size = 128);

// The pictures of DefaultCharacters(), in the same order, each a sprite of
// its whole texture named by the category number: the scene's
// `QuizLoader::defaultCategoryData`.
std::vector<std::shared_ptr<ps::Sprite>> BuildDefaultCategoryPictures(int size = 128);

}  // namespace pawnstride
