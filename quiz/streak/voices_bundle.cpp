/*
 * Reads and writes the single-file voices bundle. The reader checks sizes from the outside in,
 * total, manifest length, then clip ranges, so that bytes are touched only after their bounds are
 * known, and it returns the clip lists only if every entry decodes. The writer builds the clip
 * area first, because the manifest in front of it must hold the offsets. Both reach the lists by
 * VoiceKind index through the same record.
 */
#include "quiz/streak/voices_bundle.h"

#include <cstring>

#include "platform/json/json.h"

namespace pawnstride {

namespace {

constexpr char kMagic[8] = {'P', 'S', 'V', 'O', 'I', 'C', 'E', 'S'};
// 8 magic bytes and 4 length bytes, so the manifest starts at byte 12.
constexpr std::size_t kHeader = sizeof(kMagic) + 4;

struct BundleClip {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};
PS_JSON_RECORD(BundleClip, name, offset, size);

struct VoicesHolderRecord {
  std::vector<BundleClip> correctAnswerVoices;
  std::vector<BundleClip> wrongAnswerVoices;
  std::vector<BundleClip> scorredPerfectVoices;
  std::vector<BundleClip> scorredOkayVoices;
  std::vector<BundleClip> scorredBadlyVoices;
  std::vector<BundleClip> correctAnswerAfterSeveralWrongVoices;
  std::vector<BundleClip> startGameVoices;

  // By VoiceKind.
  std::array<std::vector<BundleClip>*, kVoiceKinds> Lists() {
    // The order must match VoiceKind and kVoiceListNames. The pointers lead into this record, so
    // it must stay in place while they are used.
    return {&correctAnswerVoices, &wrongAnswerVoices,  &scorredPerfectVoices,
            &scorredOkayVoices,   &scorredBadlyVoices, &correctAnswerAfterSeveralWrongVoices,
            &startGameVoices};
  }
};
PS_JSON_RECORD(VoicesHolderRecord, correctAnswerVoices, wrongAnswerVoices, scorredPerfectVoices,
               scorredOkayVoices, scorredBadlyVoices, correctAnswerAfterSeveralWrongVoices,
               startGameVoices);

struct Manifest {
  // The member's name is also the JSON key, so renaming it changes the file format.
  VoicesHolderRecord VoicesHolder;
};
PS_JSON_RECORD(Manifest, VoicesHolder);

ps::Decoded<VoiceClipLists> Fail(std::string why) {
  return {std::nullopt, "voices bundle: " + std::move(why)};
}

}  // namespace

// VoiceKind order: correct, wrong, perfect, okay, badly, after several wrong, start game.
const std::array<const char*, kVoiceKinds> kVoiceListNames = {
    "correctAnswerVoices", "wrongAnswerVoices",  "scorredPerfectVoices",
    "scorredOkayVoices",   "scorredBadlyVoices", "correctAnswerAfterSeveralWrongVoices",
    "startGameVoices"};

ps::Decoded<VoiceClipLists> ReadVoicesBundle(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxVoicesBundleBytes) return Fail("larger than the limit");
  // The size test runs first, so the comparison and the reads of bytes 8 to 11 stay inside the
  // input.
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
    return Fail("not a bundle");
  // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300.
  const std::size_t manifestSize = std::size_t{bytes[8]} | std::size_t{bytes[9]} << 8 |
                                   std::size_t{bytes[10]} << 16 | std::size_t{bytes[11]} << 24;
  // The subtraction cannot wrap, because at least 12 bytes are known to be present.
  if (manifestSize > kMaxVoicesManifestBytes || manifestSize > bytes.size() - kHeader) {
    return Fail("manifest length out of range");
  }
  const std::string_view manifestText(reinterpret_cast<const char*>(bytes.data() + kHeader),
                                      manifestSize);
  auto manifest = ps::json::Read<Manifest>(manifestText);
  if (!manifest.ok()) return Fail("manifest: " + manifest.error);
  const std::span<const std::uint8_t> area = bytes.subspan(kHeader + manifestSize);

  VoiceClipLists lists;
  auto entries = manifest.value.VoicesHolder.Lists();
  for (std::size_t kind = 0; kind < entries.size(); ++kind) {
    const auto& list = *entries[kind];
    if (list.size() > kMaxClipsPerList)
      return Fail(std::string(kVoiceListNames[kind]) + ": too many clips");
    for (const BundleClip& entry : list) {
      // Written without adding offset and size, since that sum could wrap. In a 100-byte area,
      // offset 90 allows size 10 but not 20.
      if (entry.offset > area.size() || entry.size > area.size() - entry.offset) {
        return Fail("clip \"" + entry.name + "\" lies outside the clip area");
      }
      auto clip = ps::DecodeAudio(area.subspan(entry.offset, entry.size), entry.name);
      if (!clip.ok()) return Fail("clip \"" + entry.name + "\": " + clip.error);
      lists[kind].push_back(std::make_shared<const ps::AudioClip>(std::move(*clip.value)));
    }
  }
  return {std::move(lists), {}};
}

std::vector<std::uint8_t> WriteVoicesBundle(
    const std::array<std::vector<NamedClipBytes>, kVoiceKinds>& lists) {
  Manifest manifest;
  auto entries = manifest.VoicesHolder.Lists();
  std::vector<std::uint8_t> area;
  for (std::size_t kind = 0; kind < lists.size(); ++kind) {
    for (const auto& [name, clipBytes] : lists[kind]) {
      // The entry must be added before the bytes, while the area's size is still this clip's
      // offset: clips of 10 and 5 bytes get offsets 0 and 10.
      entries[kind]->push_back({name, area.size(), clipBytes.size()});
      area.insert(area.end(), clipBytes.begin(), clipBytes.end());
    }
  }
  const std::string text = ps::json::Write(manifest);
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof(kMagic));
  const auto n = static_cast<std::uint32_t>(text.size());
  // Mirrors the reader's byte order: 300 is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

}  // namespace pawnstride
