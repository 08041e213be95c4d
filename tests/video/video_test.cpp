/*
 * Plays a short clip and checks time, end, looping, errors, pictures and sound. The player's time
 * moves only through Advance, so tests reach exact microseconds without a real clock; the usual
 * order is Open, Play, Advance, then reading the state. Tests with a parameter run on both
 * backends. The decoding backend fills a texture and the headless one has none, so checks of
 * pictures are limited to the first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/video/generated_assets.h"
#include "platform/video/video_player.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// 64x48, 10 frames per second, 1 s, H.264 in MP4, a moving test pattern.
const std::string kClip = std::string(PAWNSTRIDE_VIDEO_TEST_DATA) + "/clip_64x48_1s.mp4";
// Times are in microseconds: at 10 frames per second, one frame lasts 100,000.
constexpr Micros kFrame = 100'000;
constexpr Micros kSecond = 1'000'000;

// Puts the backend's name into the test names in place of a bare index, so a failure shows which
// backend it came from.
std::string BackendName(const testing::TestParamInfo<VideoBackendKind>& info) {
  return info.param == VideoBackendKind::Decoding ? "Decoding" : "Headless";
}

// A scratch folder per test, so that parallel test processes never share one.
class ScratchDir {
 public:
  ScratchDir() {
    // There is test info only while a test runs, so a ScratchDir has to be made inside a test body
    // or its fixture.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    // Names of parameterised tests contain slashes, which would turn the folder name into several
    // nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = fs::temp_directory_path() / ("pawnstride_video_" + name);
    // An interrupted run may have left files behind; they are cleared so that each test starts
    // with an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // With an error code remove_all reports failure without throwing, and an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::vector<char>& bytes) const {
    const fs::path file = path_ / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps the bytes from being translated.
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator. A file that can't be opened gives an
  // empty vector and no error, so callers check the size.
  return {std::istreambuf_iterator<char>(in), {}};
}

// True when no picture has been written. Decoded frames carry an alpha of 255, so even a black one
// doesn't count as all zero.
bool AllZero(const Image& image) {
  const auto bytes = image.bytes();
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

class VideoPlayerTest : public testing::TestWithParam<VideoBackendKind> {
 protected:
  // The members are built before this body runs, so sink_ is ready although it is declared below
  // log_.
  VideoPlayerTest() { log_.AddSink(sink_); }

  void OpenClip() {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    const VideoStatus status = player_.Open(kClip);
    ASSERT_TRUE(status.ok()) << status.reason;
  }

  Log log_;
  std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
  // Declared after log_, which it is given, so the player is also destroyed before the log.
  VideoPlayer player_{GetParam(), log_};
};

INSTANTIATE_TEST_SUITE_P(Backends, VideoPlayerTest,
                         testing::Values(VideoBackendKind::Decoding, VideoBackendKind::Headless),
                         BackendName);

TEST_P(VideoPlayerTest, OpenReadsDurationAndSizeAndIsReadyAtTimeZero) {
  EXPECT_FALSE(player_.isPrepared());
  EXPECT_EQ(player_.duration(), 0);
  OpenClip();
  // The stated length may differ from one second by up to a frame, so tests that need the exact
  // end read duration() and don't use kSecond.
  EXPECT_NEAR(static_cast<double>(player_.duration()), static_cast<double>(kSecond),
              static_cast<double>(kFrame));
  EXPECT_EQ(player_.width(), 64);
  EXPECT_EQ(player_.height(), 48);
  EXPECT_TRUE(player_.isPrepared());
  EXPECT_FALSE(player_.isPlaying());
  EXPECT_FALSE(player_.isFinished());
  EXPECT_EQ(player_.currentTime(), 0);
  EXPECT_EQ(player_.path(), kClip);
  // Opening a good clip must write nothing to the log.
  EXPECT_TRUE(sink_->lines().empty());

  player_.Close();
  EXPECT_FALSE(player_.isPrepared());
  EXPECT_EQ(player_.width(), 0);
}

TEST_P(VideoPlayerTest, FinishesExactlyWhenTheDurationIsReached) {
  OpenClip();
  const Micros length = player_.duration();
  player_.Play();
  for (int i = 0; i < 3; ++i) player_.Advance(300'000);
  EXPECT_EQ(player_.currentTime(), 900'000);
  // Three steps of 300,000 gave 900,000; this one stops a single microsecond short of the end. The
  // clip must still be playing there and finish with the next microsecond.
  player_.Advance(length - 900'000 - 1);
  EXPECT_EQ(player_.currentTime(), length - 1);
  EXPECT_FALSE(player_.isFinished());
  EXPECT_TRUE(player_.isPlaying());

  player_.Advance(1);
  EXPECT_TRUE(player_.isFinished());
  EXPECT_FALSE(player_.isPlaying());
  EXPECT_EQ(player_.currentTime(), length);
  // Once finished, further time is ignored and the clock stays at the length.
  player_.Advance(kSecond);
  EXPECT_EQ(player_.currentTime(), length);

  // Playing a finished video starts it over.
  player_.Play();
  EXPECT_FALSE(player_.isFinished());
  EXPECT_EQ(player_.currentTime(), 0);
  // The largest possible step must still stop at the length and not run past it.
  player_.Advance(std::numeric_limits<Micros>::max());
  EXPECT_TRUE(player_.isFinished());
  EXPECT_EQ(player_.currentTime(), length);
}

TEST_P(VideoPlayerTest, PauseFreezesTimeAndRewindGoesBackToTheStart) {
  OpenClip();
  player_.Advance(200'000);  // not playing yet
  EXPECT_EQ(player_.currentTime(), 0);

  player_.Play();
  player_.Advance(400'000);
  player_.Pause();
  player_.Advance(kSecond);
  EXPECT_EQ(player_.currentTime(), 400'000);
  EXPECT_FALSE(player_.isFinished());

  player_.Rewind();
  EXPECT_EQ(player_.currentTime(), 0);
  EXPECT_FALSE(player_.isPlaying());

  // The end of a video: rewind and pause leave it ready to play again.
  player_.Play();
  // Two seconds go well past the end of a clip of about one second, whatever its exact length.
  player_.Advance(2 * kSecond);
  ASSERT_TRUE(player_.isFinished());
  player_.Rewind();
  player_.Pause();
  EXPECT_FALSE(player_.isFinished());
  EXPECT_EQ(player_.currentTime(), 0);
  player_.Play();
  // One frame after Play the time is one frame, so nothing of the earlier run is left over.
  player_.Advance(kFrame);
  EXPECT_EQ(player_.currentTime(), kFrame);
}

TEST_P(VideoPlayerTest, LoopingWrapsAndNeverFinishes) {
  OpenClip();
  const Micros length = player_.duration();
  player_.SetLooping(true);
  player_.Play();
  // The part beyond the length carries over: length + 250,000 leaves 250,000. The next step lands
  // exactly on the length, which counts as 0 when looping and not as the end.
  player_.Advance(length + 250'000);
  EXPECT_EQ(player_.currentTime(), 250'000);
  player_.Advance(length - 250'000);
  EXPECT_EQ(player_.currentTime(), 0);
  player_.Advance(std::numeric_limits<Micros>::max());
  // Where so large a step lands depends on the clip's length, so only the range is checked: from 0
  // up to but not including the length.
  EXPECT_GE(player_.currentTime(), 0);
  EXPECT_LT(player_.currentTime(), length);
  EXPECT_FALSE(player_.isFinished());
  EXPECT_TRUE(player_.isPlaying());
  EXPECT_TRUE(sink_->lines().empty());
}

TEST_P(VideoPlayerTest, MuteFlagIsKeptAcrossVideos) {
  EXPECT_FALSE(player_.muted());
  // Set before a clip is open. The flag belongs to the player and not to the video, so neither
  // Open nor Close may reset it.
  player_.SetMuted(true);
  OpenClip();
  EXPECT_TRUE(player_.muted());
  player_.Close();
  OpenClip();
  EXPECT_TRUE(player_.muted());
  player_.SetMuted(false);
  EXPECT_FALSE(player_.muted());
}

TEST_P(VideoPlayerTest, BadInputGivesAnErrorValueAndALogLine) {
  const ScratchDir dir;
  std::vector<char> clip = ReadAll(kClip);
  // Makes sure the clip was really read and that the 300 bytes taken below lie within it.
  ASSERT_GT(clip.size(), 1000u);
  const std::vector<char> head(clip.begin(), clip.begin() + 300);
  std::vector<char> noise(4096);
  // A fixed formula and not random data, so each run feeds the player the same bytes.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);

  struct Case {
    std::string path;
    VideoError error;
  };
  // The cases go from the path to the contents: an address is refused, a missing or empty path
  // isn't found, a folder isn't a regular file, and other bytes are no container. The first 300
  // bytes of a real clip pass as a container but yield no video stream.
  const Case cases[] = {
      {"https://example.com/q.mp4", VideoError::UrlRefused},
      {"file://" + kClip, VideoError::UrlRefused},
      {"", VideoError::NotFound},
      {dir.path() + "/missing.mp4", VideoError::NotFound},
      {dir.path(), VideoError::NotARegularFile},
      {dir.Write("empty.mp4", {}), VideoError::UnreadableContainer},
      {dir.Write("text.mp4", {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'}),
       VideoError::UnreadableContainer},
      {dir.Write("noise.mp4", noise), VideoError::UnreadableContainer},
      {dir.Write("head.mp4", head), VideoError::NoVideoStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A good clip is opened first, so the failed open has a previous video to drop. The log is
    // then cleared, so the line found below must come from this attempt.
    OpenClip();
    sink_->Clear();
    const VideoStatus status = player_.Open(c.path);
    EXPECT_EQ(status.error, c.error) << VideoErrorName(status.error) << ": " << status.reason;
    EXPECT_FALSE(status.reason.empty());
    EXPECT_TRUE(sink_->Contains(LogLevel::Error, "Video: cannot open '" + c.path + "'"));
    // A failed open leaves the player closed, not on the previous video.
    EXPECT_FALSE(player_.isOpen());
    EXPECT_FALSE(player_.isPrepared());
    // Playing and advancing a closed player must have no effect: it neither finishes nor gets a
    // texture.
    player_.Play();
    player_.Advance(kSecond);
    EXPECT_FALSE(player_.isFinished());
    EXPECT_EQ(player_.texture(), nullptr);
  }
}

// The index is whole but the frames past the cut are missing: the player
// still reaches the stated end, with the last frame it could decode.
TEST_P(VideoPlayerTest, ClipCutShortStillPlaysToItsStatedEnd) {
  const ScratchDir dir;
  std::vector<char> clip = ReadAll(kClip);
  clip.resize(clip.size() - 40);  // keeps the key frame, drops the last small ones
  const VideoStatus status = player_.Open(dir.Write("cut.mp4", clip));
  ASSERT_TRUE(status.ok()) << status.reason;
  player_.Play();
  // Twenty frames are twice the clip's length. The bound makes a player that never finishes fail
  // the check below and not hang the test.
  for (int i = 0; i < 20 && !player_.isFinished(); ++i) player_.Advance(kFrame);
  EXPECT_TRUE(player_.isFinished());
  EXPECT_EQ(player_.currentTime(), player_.duration());
  // The headless backend has no texture, so following the pointer is valid only when decoding.
  if (GetParam() == VideoBackendKind::Decoding) {
    EXPECT_FALSE(AllZero(*player_.texture()->image()));
  }
}

TEST(VideoUrl, OnlySchemeSlashSlashCounts) {
  // Upper case and a plus sign are allowed in a scheme, and nothing is asked of the part after the
  // slashes.
  for (const char* url :
       {"http://a/b.mp4", "HTTPS://a", "rtsp://cam", "file:///tmp/a.mp4", "svn+ssh://x"}) {
    EXPECT_TRUE(LooksLikeUrl(url)) << url;
  }
  // Refused as addresses are a missing scheme, a slash before the colon, a scheme that starts with
  // a digit, and a colon without two slashes after it, as in a drive letter.
  for (const char* path :
       {"/tmp/a.mp4", "a.mp4", "://x", "dir/a://b", "C:\\v.mp4", "1http://x", "data/q:1.mp4"}) {
    EXPECT_FALSE(LooksLikeUrl(path)) << path;
  }
}

TEST(VideoBackends, AgreeOnDurationAndSize) {
  Log log;
  VideoPlayer decoding(VideoBackendKind::Decoding, log);
  VideoPlayer headless(VideoBackendKind::Headless, log);
  ASSERT_TRUE(decoding.Open(kClip).ok());
  ASSERT_TRUE(headless.Open(kClip).ok());
  // The values must be equal and not just close: playback ends at the duration, so a headless run
  // then ends at the same microsecond as a decoded one.
  EXPECT_EQ(decoding.duration(), headless.duration());
  EXPECT_EQ(decoding.width(), headless.width());
  EXPECT_EQ(decoding.height(), headless.height());
  EXPECT_EQ(headless.texture(), nullptr);
}

// Gives the picture a fresh player shows after one jump to the given time, as a reference for
// players that got there in other ways. The image is returned by value because the player and its
// texture end with this function.
Image FrameAt(Micros time) {
  Log log;
  VideoPlayer player(VideoBackendKind::Decoding, log);
  EXPECT_TRUE(player.Open(kClip).ok());
  player.Play();
  player.Advance(time);
  return *player.texture()->image();
}

TEST(VideoDecoding, GivesRgbaFramesOfTheClipSize) {
  Log log;
  VideoPlayer player(VideoBackendKind::Decoding, log);
  ASSERT_TRUE(player.Open(kClip).ok());
  const std::shared_ptr<Texture> texture = player.texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 64);
  EXPECT_EQ(texture->height(), 48);
  // A copy, since the texture's picture is replaced as the player advances.
  const Image first = *texture->image();
  EXPECT_FALSE(AllZero(first));
  EXPECT_EQ(first.At(0, 0).a, 255);

  // A new frame only when the time reaches the next one.
  player.Play();
  const std::uint64_t version = texture->version();
  // One microsecond before the second frame nothing may change. The next step reaches 599,999,
  // inside the sixth frame, so the version must rise; how many frames were uploaded on the way is
  // left open.
  player.Advance(kFrame - 1);
  EXPECT_EQ(texture->version(), version);
  player.Advance(kFrame * 5);
  EXPECT_GT(texture->version(), version);
  EXPECT_NE(*texture->image(), first);

  player.Rewind();
  EXPECT_EQ(*texture->image(), first);
  // The player keeps one texture object and changes its contents, so whoever holds the pointer
  // sees new pictures without asking again.
  EXPECT_EQ(player.texture(), texture);
}

TEST(VideoDecoding, FrameDependsOnTimeNotOnHowItWasReached) {
  Log log;
  VideoPlayer stepped(VideoBackendKind::Decoding, log);
  ASSERT_TRUE(stepped.Open(kClip).ok());
  stepped.Play();
  // 55 steps of 10,000 add up to 550,000, the middle of a frame, so the comparison doesn't depend
  // on rounding at a frame's edge.
  for (Micros t = 0; t < 550'000; t += 10'000) stepped.Advance(10'000);
  EXPECT_EQ(*stepped.texture()->image(), FrameAt(550'000));
  EXPECT_NE(FrameAt(550'000), FrameAt(450'000));

  // Wrapping around decodes from the start again.
  VideoPlayer looping(VideoBackendKind::Decoding, log);
  ASSERT_TRUE(looping.Open(kClip).ok());
  looping.SetLooping(true);
  looping.Play();
  looping.Advance(900'000);
  // Together with the 900,000 before it this makes the length plus 250,000, which is one wrap and
  // then 250,000.
  looping.Advance(looping.duration() - 900'000 + 250'000);
  EXPECT_EQ(*looping.texture()->image(), FrameAt(250'000));

  // The last frame stays after the end.
  EXPECT_EQ(FrameAt(10 * kSecond), FrameAt(950'000));
}

// The audio track is decoded with the video, by both backends: the tutorial
// clip's 440 Hz tone, 22050 Hz mono, 3 s. A clip without sound has none.
TEST_P(VideoPlayerTest, DecodesTheAudioTrackAndAClipWithoutSoundHasNone) {
  OpenClip();
  // A clip without sound opens normally; the missing track is shown by null and not by an error.
  EXPECT_EQ(player_.audioTrack(), nullptr);
  const std::string path = GeneratedTutorialClipPath();
  if (!fs::exists(path)) GTEST_SKIP() << path << " is made by the default build target";
  ASSERT_TRUE(player_.Open(path).ok());
  const auto& track = player_.audioTrack();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->sampleRate, 22050);
  EXPECT_EQ(track->channels, 1);
  EXPECT_NEAR(track->lengthSeconds(), 3.0, 0.1);
  // A tone, not silence: samples swing both ways through most of the clip.
  const auto [low, high] = std::minmax_element(track->samples.begin(), track->samples.end());
  EXPECT_LT(*low, -5000);
  EXPECT_GT(*high, 5000);
  // Zero crossings of a 440 Hz tone: about 880 a second.
  int crossings = 0;
  // Counts neighbours on opposite sides of zero, with zero itself taken as positive. A tone
  // crosses twice in each cycle, so 440 Hz gives 880 a second. Dividing by the real length keeps
  // the result independent of small differences in it, and the tolerance of 30 allows about 15 Hz
  // either way.
  for (std::size_t i = 1; i < track->samples.size(); ++i)
    crossings += (track->samples[i - 1] < 0) != (track->samples[i] < 0);
  EXPECT_NEAR(crossings / track->lengthSeconds(), 880.0, 30.0);
  // Closing drops the sound along with the video.
  player_.Close();
  EXPECT_EQ(player_.audioTrack(), nullptr);
}

TEST(VideoGeneratedClip, TutorialIsThreeSecondsAt320x180) {
  const std::string path = GeneratedTutorialClipPath();
  if (!fs::exists(path)) GTEST_SKIP() << path << " is made by the default build target";
  Log log;
  // A plain loop in place of a test parameter, with a new player for each backend so that nothing
  // carries over. A failed open ends the whole test.
  for (const VideoBackendKind kind : {VideoBackendKind::Decoding, VideoBackendKind::Headless}) {
    VideoPlayer player(kind, log);
    const VideoStatus status = player.Open(path);
    ASSERT_TRUE(status.ok()) << status.reason;
    // 0.04 seconds leaves room for a small difference between the stated length and a full three
    // seconds.
    EXPECT_NEAR(player.durationSeconds(), 3.0, 0.04);
    EXPECT_EQ(player.width(), 320);
    EXPECT_EQ(player.height(), 180);
    if (kind == VideoBackendKind::Decoding) {
      EXPECT_FALSE(AllZero(*player.texture()->image()));
    }
  }
}

}  // namespace
}  // namespace ps
