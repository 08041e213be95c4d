#pragma once
// The sample's catalogue, assembled from readable sources.
//
// The sample folder holds "sample.json":
//   { "campaigns": ["file.json", ...],          campaign sources, in catalogue order
//     "variants": { "question-changed": EDIT, ... } }
// where EDIT is { "remove": [campaign names], "set": [{ "campaign": name,
// "pointer": "/json/pointer/into/the/source", "value": any }] }, applied to the
// sources before assembly.
//
// A campaign source keeps each translated text as one object keyed by
// language ({"en": "...", "ro": "...", "ar": "..."}) and names its languages
// once in "languages"; assembly writes every translations list in that order
// and leaves out a language the text lacks. "questions" and
// "userInterfaceTexts" may name a file beside the source instead of holding
// the list. Every text "{base}" in a value becomes the host's base link.
// A question source:
//   { "id": 1, "category": "<character code>", "image": link, "video": link,
//     "correct": <index of the correct answer>,
//     "<lang>": { "text": ..., "explanation": ..., "answers": [4 texts] } }
// The category record is made from the character of that code, so category
// and character names agree in every language; an explanation is appended to
// the text between "(!*" and "*!)".
//
// Assembly is deterministic: the same sources and base give the same bytes.

#include <map>
#include <string>

#include "devhost/devhost.h"
#include "platform/json/json.h"

namespace devhost {

struct Catalogues {
  std::map<CatalogueVariant, std::string> bodies;
};

// The whole file as bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Reads the sources under `sampleDir` and assembles every variant with media
// links under `base`. False with a reason (file and place) in `error`.
bool AssembleCatalogues(const std::string& sampleDir, const std::string& base, Catalogues& out,
                        std::string& error);

}  // namespace devhost
