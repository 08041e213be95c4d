#pragma once
// The voices bundle: the spoken comments of one language in one file, data
// only (sound clips and their list names, no code of any kind).
//
// Layout: the 8 bytes "PSVOICES", a 32-bit little-endian manifest length, the
// manifest (compact JSON, one object "VoicesHolder" with the seven clip lists
// in their order, each entry {"name", "offset", "size"} into the clip area),
// then the clip area: WAV or OGG bytes.
//
// Reading is for downloaded, untrusted files: a wrong magic, a manifest that
// does not parse, an entry outside the clip area, more than kMaxClipsPerList
// entries or a clip that does not decode makes the whole bundle an error;
// nothing is half-read.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "quiz/streak/streak_rules.h"

namespace pawnstride {

inline constexpr std::size_t kMaxVoicesBundleBytes = 64u << 20;
inline constexpr std::size_t kMaxVoicesManifestBytes = 1u << 20;
inline constexpr std::size_t kMaxClipsPerList = 64;

// The list names of the manifest, indexed by VoiceKind.
extern const std::array<const char*, kVoiceKinds> kVoiceListNames;

// The clips of each list, indexed by VoiceKind.
using VoiceClipLists = std::array<std::vector<std::shared_ptr<const ps::AudioClip>>, kVoiceKinds>;

ps::Decoded<VoiceClipLists> ReadVoicesBundle(std::span<const std::uint8_t> bytes);

// One clip's name and its WAV or OGG bytes.
using NamedClipBytes = std::pair<std::string, std::vector<std::uint8_t>>;
std::vector<std::uint8_t> WriteVoicesBundle(
    const std::array<std::vector<NamedClipBytes>, kVoiceKinds>& lists);

}  // namespace pawnstride
