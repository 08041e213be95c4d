/*
 * Checks the bundle format that packs the voice clips of one language, grouped in one list per
 * voice kind. A small bundle is built in memory from generated WAV clips, then read back, or
 * damaged in one place to see it refused. The last test reads the bundles made by the build and
 * expects a clip of real length in each list. The reader reports through a result that holds
 * either the lists or an error text.
 */
#include "quiz/streak/voices_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using pawnstride::kVoiceKinds;
using pawnstride::VoiceKind;

// A file that can't be opened gives an empty vector, so the caller checks that it exists first.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 10 ms mono WAV of silence.
std::vector<std::uint8_t> TinyWav() {
  const std::uint32_t rate = 8000;
  const std::uint32_t samples = 80;
  // Two bytes for each 16-bit sample: 80 samples make 160 bytes.
  const std::uint32_t dataBytes = samples * 2;
  std::vector<std::uint8_t> w;
  // Copies exactly four characters, so "fmt " needs its trailing space.
  auto put = [&w](const char* s) { w.insert(w.end(), s, s + 4); };
  // WAV numbers are little-endian: 8000 is 0x1F40 and goes out as 40 1F 00 00.
  auto u32 = [&w](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&w](std::uint16_t v) {
    w.push_back(static_cast<std::uint8_t>(v));
    w.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put("RIFF");
  // The RIFF size leaves out the first 8 bytes: 36 + 160 = 196, for a clip of 204 bytes in all.
  u32(36 + dataBytes);
  put("WAVE");
  put("fmt ");
  // The format chunk has 16 bytes: PCM, one channel, the sample rate, bytes per second (16000),
  // bytes per frame (2) and bits per sample (16). They must agree with each other and with the
  // data size.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  put("data");
  u32(dataBytes);
  w.resize(w.size() + dataBytes, 0);
  return w;
}

// Fills two of the lists and leaves the others empty, so reading also covers kinds without clips.
std::vector<std::uint8_t> SmallBundle() {
  std::array<std::vector<pawnstride::NamedClipBytes>, kVoiceKinds> lists;
  lists[static_cast<int>(VoiceKind::Correct)] = {{"a.wav", TinyWav()}, {"b.wav", TinyWav()}};
  lists[static_cast<int>(VoiceKind::Badly)] = {{"c.wav", TinyWav()}};
  return pawnstride::WriteVoicesBundle(lists);
}

TEST(VoicesBundle, ReadsBackWhatWasWritten) {
  const auto read = pawnstride::ReadVoicesBundle(SmallBundle());
  ASSERT_TRUE(read.ok()) << read.error;
  const auto& lists = *read.value;
  ASSERT_EQ(lists[static_cast<int>(VoiceKind::Correct)].size(), 2u);
  // Clips keep the order in which they were written.
  EXPECT_EQ(lists[static_cast<int>(VoiceKind::Correct)][1]->name, "b.wav");
  EXPECT_EQ(lists[static_cast<int>(VoiceKind::Correct)][0]->sampleRate, 8000);
  EXPECT_EQ(lists[static_cast<int>(VoiceKind::Badly)].size(), 1u);
  EXPECT_TRUE(lists[static_cast<int>(VoiceKind::Wrong)].empty());
}

TEST(VoicesBundle, BrokenBundlesAreRefusedWhole) {
  // Each case damages its own copy of a bundle that reads well, so a refusal comes from that one
  // change.
  const auto good = SmallBundle();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"wrong magic", [&] {
                     auto b = good;
                     b[0] = 'X';
                     return b;
                   }()});
  cases.push_back({"manifest longer than the file", [&] {
                     auto b = good;
                     // This byte belongs to the manifest's length; raising it makes the manifest
                     // claim more bytes than the bundle has. The manifest's text starts right
                     // after, at byte 12.
                     b[11] = 0x7f;
                     return b;
                   }()});
  cases.push_back({"clip area cut short", [&] {
                     auto b = good;
                     // The clips come last, so this takes 10 bytes from the final 204-byte clip.
                     b.resize(b.size() - 10);
                     return b;
                   }()});
  cases.push_back({"manifest not JSON", [&] {
                     auto b = good;
                     b[12] = '[';
                     return b;
                   }()});
  cases.push_back({"a clip that is not sound", [&] {
                     auto b = good;
                     // All sizes still match, so just the decoding of the clip can notice this.
                     // One bad clip refuses the good ones too.
                     b[b.size() - TinyWav().size()] = 'X';  // the last clip's "RIFF"
                     return b;
                   }()});
  for (const Case& c : cases) {
    const auto read = pawnstride::ReadVoicesBundle(c.bytes);
    EXPECT_FALSE(read.ok()) << c.what;
    EXPECT_FALSE(read.error.empty()) << c.what;
  }
}

// The bundles the build speaks with espeak-ng, one per language.
TEST(VoicesBundle, BuiltBundlesHoldEveryListOfEachLanguage) {
  for (const char* lang : {"en", "ro", "ar"}) {
    const auto path = std::filesystem::path(PAWNSTRIDE_VOICES_DIR) / lang / "voices";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto read = pawnstride::ReadVoicesBundle(ReadBytes(path));
    ASSERT_TRUE(read.ok()) << lang << ": " << read.error;
    for (int kind = 0; kind < kVoiceKinds; ++kind) {
      // An assertion rather than an expectation, because the next check takes element 0.
      ASSERT_FALSE((*read.value)[kind].empty()) << lang << " " << pawnstride::kVoiceListNames[kind];
      EXPECT_GT((*read.value)[kind][0]->lengthSeconds(), 0.2)
          << lang << " " << pawnstride::kVoiceListNames[kind];
    }
  }
}

}  // namespace
