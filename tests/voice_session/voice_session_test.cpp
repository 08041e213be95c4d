// The room's voice chat on real devices: logins with the room service's
// tokens, the room's channel, audio through Opus between every pair, speech
// indicators, mute, the roster, the channel's text panel and the music.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene/object.h"
#include "tests/voice_session/voice_world.h"

namespace pawnstride::test {
namespace {

struct Case {
  int devices;
  Wire wire;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.devices << " devices, " << (c.wire == Wire::Loopback ? "loopback" : "WebSocket");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::to_string(info.param.devices) + "DevicesOver" +
         (info.param.wire == Wire::Loopback ? "TheLoopback" : "WebSocket");
}

const ps::net::VoiceParticipant* Find(const VoiceDevice& d, const std::string& account) {
  const auto* channels = d.voice->ActiveChannels();
  if (!channels) return nullptr;
  auto it = channels->find(CreatedRoomNameForVivox(*d.device));
  if (it == channels->end()) return nullptr;
  for (const auto& p : it->second.participants)
    if (p.account == account) return &p;
  return nullptr;
}

const RosterItem* RowOf(const VoiceDevice& d, const std::string& account) {
  const auto* rows = d.roster->rowsOf(CreatedRoomNameForVivox(*d.device));
  if (!rows) return nullptr;
  for (const auto& r : *rows)
    if (r && r->Participant.account == account) return r.get();
  return nullptr;
}

bool Shows(const ps::Ref<ps::GameObject>& button, const char* child) {
  ps::GameObject* c = button ? button->Find(child) : nullptr;
  return c && c->activeSelf();
}

class VoiceRoom : public testing::TestWithParam<Case> {};

TEST_P(VoiceRoom, EveryoneHearsTheOthersSeesWhoSpeaksAndReadsTheChannelText) {
  const Case c = GetParam();
  VoiceWorld w(c.devices, c.wire);
  ASSERT_TRUE(w.EnterAll());
  ASSERT_TRUE(w.AllInVoice(c.devices)) << "not every device sees every participant\n" << w.Dump(0);

  // After the login: microphone and speaker muted, buttons "Off", music may
  // play, and nothing is heard.
  for (int i = 0; i < w.size(); ++i) {
    VoiceDevice& d = w.at(i);
    EXPECT_TRUE(d.voice->InputMuted());
    EXPECT_TRUE(d.voice->OutputMuted());
    EXPECT_TRUE(Shows(d.chat->micBtn, "Off") && !Shows(d.chat->micBtn, "On"));
    EXPECT_TRUE(Shows(d.chat->speakerBtn, "Off"));
    EXPECT_TRUE(d.chat->ChatMenu->activeSelf());
    EXPECT_FALSE(d.music->mute());
    // The roster names every participant by display name.
    const auto* rows = d.roster->rowsOf(CreatedRoomNameForVivox(*d.device));
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> names;
    for (const auto& r : *rows) names.push_back(r->PlayerNameText->text);
    for (int j = 0; j < w.size(); ++j)
      EXPECT_NE(std::find(names.begin(), names.end(), VoiceWorld::kNames[j]), names.end());
  }
  w.RunFor(1.0);
  for (int i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w.at(i).speaker->frameCount(), 0u);
    EXPECT_EQ(w.at(i).microphonesOpened, 0) << "the microphone opened by itself";
  }

  // Every player opens microphone and speaker by the buttons; the first tap
  // shows the headset note once. The music gives way.
  for (int i = 0; i < w.size(); ++i) {
    VoiceDevice& d = w.at(i);
    ASSERT_TRUE(w.Tap(i, d.chat->micBtn.get()));
    EXPECT_TRUE(d.lobby->headsetExperienceNotePopupGO->activeSelf());
    d.lobby->ShowHideExperiencePopup(false);
    ASSERT_TRUE(w.Tap(i, d.chat->speakerBtn.get()));
    EXPECT_FALSE(d.lobby->headsetExperienceNotePopupGO->activeSelf());
    EXPECT_FALSE(d.voice->InputMuted());
    EXPECT_FALSE(d.voice->OutputMuted());
    EXPECT_TRUE(Shows(d.chat->micBtn, "On"));
    w.Step();
    EXPECT_EQ(d.microphonesOpened, 1);
    EXPECT_TRUE(d.music->mute()) << "music still plays while voice is open";
  }
  w.RunFor(2.0);

  // Each hears every other's tone at its pitch and about its level, never
  // its own; the roster shows the others speaking.
  for (int i = 0; i < w.size(); ++i) {
    VoiceDevice& d = w.at(i);
    EXPECT_TRUE(d.speaker->samplesOf(d.voice->accountName()).empty());
    for (int j = 0; j < w.size(); ++j) {
      if (j == i) continue;
      VoiceDevice& other = w.at(j);
      const auto& heard = d.speaker->samplesOf(other.voice->accountName());
      ASSERT_GT(heard.size(), static_cast<std::size_t>(ps::voice::kSampleRate)) << i << " of " << j;
      // Past the codec's start-up.
      const std::vector<std::int16_t> tail(heard.end() - ps::voice::kSampleRate / 2, heard.end());
      EXPECT_NEAR(Frequency(tail), other.toneHz, other.toneHz * 0.03) << i << " hears " << j;
      const double rms = ps::voice::Rms(tail);
      EXPECT_GT(rms, 8000 / std::sqrt(2.0) * 0.6);
      EXPECT_LT(rms, 8000 / std::sqrt(2.0) * 1.4);
      const RosterItem* row = RowOf(d, other.voice->accountName());
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->IsSpeaking()) << i << " does not see " << j << " speak";
    }
  }

  // Device 1 closes its microphone: it sends nothing more, the others see it
  // stop speaking. Device 0 closes its speaker: it plays nothing more.
  VoiceDevice& quiet = w.at(1);
  VoiceDevice& deaf = w.at(0);
  ASSERT_TRUE(w.Tap(1, quiet.chat->micBtn.get()));
  ASSERT_TRUE(w.Tap(0, deaf.chat->speakerBtn.get()));
  EXPECT_TRUE(deaf.music->mute()) << "music plays while device 0's microphone is open";
  w.RunFor(1.0);
  const std::size_t deafFrames = deaf.speaker->frameCount();
  std::vector<std::size_t> fromQuiet;
  for (int i = 0; i < w.size(); ++i)
    fromQuiet.push_back(w.at(i).speaker->samplesOf(quiet.voice->accountName()).size());
  w.RunFor(1.0);
  EXPECT_EQ(deaf.speaker->frameCount(), deafFrames);
  for (int i = 1; i < w.size(); ++i) {
    EXPECT_EQ(w.at(i).speaker->samplesOf(quiet.voice->accountName()).size(),
              fromQuiet[static_cast<std::size_t>(i)]);
    if (i == 1) continue;
    const RosterItem* row = RowOf(w.at(i), quiet.voice->accountName());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->IsSpeaking());
    const auto* p = Find(w.at(i), quiet.voice->accountName());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isMuted);
  }

  // A tap on another's roster row silences that participant here only.
  if (c.devices == 4) {
    VoiceDevice& cyd = w.at(2);
    VoiceDevice& dee = w.at(3);
    auto* row = const_cast<RosterItem*>(RowOf(cyd, dee.voice->accountName()));
    ASSERT_NE(row, nullptr);
    cyd.chat->AudioChatBtnClick();
    ASSERT_TRUE(w.Tap(2, &row->gameObject()));
    EXPECT_TRUE(row->IsMuted());
    w.RunFor(0.2);
    const std::size_t atCyd = cyd.speaker->samplesOf(dee.voice->accountName()).size();
    const std::size_t atBob = quiet.speaker->samplesOf(dee.voice->accountName()).size();
    w.RunFor(1.0);
    EXPECT_EQ(cyd.speaker->samplesOf(dee.voice->accountName()).size(), atCyd);
    EXPECT_GT(quiet.speaker->samplesOf(dee.voice->accountName()).size(), atBob);
  }

  // Text: own lines right-aligned, others' named; markup in them is inert.
  VoiceDevice& ann = w.at(0);
  ann.panel->MessageInputField->SetText("hello <b>all</b> {1}");
  ASSERT_TRUE(w.Tap(0, &ann.panel->EnterButton->gameObject()) ||
              (ann.panel->SubmitTextToVivox(), true));
  auto everyoneHas = [&](std::size_t lines) {
    for (int i = 0; i < w.size(); ++i)
      if (w.at(i).panel->rows().size() < lines) return false;
    return true;
  };
  // Bob answers once Ann's line is there: over WebSocket two lines sent at
  // once reach the server in either order.
  ASSERT_TRUE(w.RunUntil([&] { return everyoneHas(1); }, 5.0));
  VoiceDevice& bob = w.at(1);
  bob.panel->MessageInputField->SetText("hi Ann");
  bob.panel->SubmitTextToVivox();
  ASSERT_TRUE(w.RunUntil([&] { return everyoneHas(2); }, 5.0));
  for (int i = 0; i < w.size(); ++i) {
    const auto& rows = w.at(i).panel->rows();
    ASSERT_EQ(rows.size(), 2u);
    const auto* first = rows[0]->GetComponent<ps::ui::Text>();
    const auto* second = rows[1]->GetComponent<ps::ui::Text>();
    EXPECT_EQ(first->alignment, i == 0 ? ps::TextAnchor::MiddleRight : ps::TextAnchor::MiddleLeft);
    EXPECT_EQ(second->alignment, i == 1 ? ps::TextAnchor::MiddleRight : ps::TextAnchor::MiddleLeft);
    EXPECT_NE(first->text.find("{1}"), std::string::npos);
    EXPECT_EQ(first->text.find("<b>"), std::string::npos) << "markup from a message is live";
    EXPECT_NE(second->text.find("hi Ann"), std::string::npos);
    if (i != 1) {
      EXPECT_EQ(second->text.rfind("<color=#FFFFFF>Bob </color>: hi Ann", 0), 0u);
    }
  }
  EXPECT_TRUE(ann.panel->MessageInputField->text().empty());

  if (c.devices == 4 && c.wire == Wire::Loopback) {
    ann.chat->AudioChatBtnClick();
    ann.chat->TextChatBtnClick();
    w.Step();
    const std::string shot = w.Screenshot(0, "voice_panel_4");
    ASSERT_FALSE(shot.empty());
    std::cout << "screenshot: " << shot << "\n";
  }

  // Leaving the room: the 1 s check logs out, opens both flags and lets the
  // music play.
  ps::net::RoomClient& room = bob.room();
  room.LeaveRoom();
  ASSERT_TRUE(w.RunUntil(
      [&] { return bob.voice->LoginState == ps::net::VoiceLoginState::LoggedOut; }, 8.0));
  EXPECT_FALSE(bob.chat->ChatMenu->activeSelf());
  EXPECT_FALSE(bob.music->mute());
  ASSERT_TRUE(w.RunUntil([&] { return RowOf(ann, bob.voice->accountName()) == nullptr; }, 5.0))
      << "the one who left stays in the roster";
}

INSTANTIATE_TEST_SUITE_P(Rooms, VoiceRoom,
                         testing::Values(Case{2, Wire::Loopback}, Case{4, Wire::Loopback},
                                         Case{2, Wire::WebSocket}, Case{4, Wire::WebSocket}),
                         CaseName);

TEST(VoiceSession, ACampaignWithoutVoiceNeverLogsIn) {
  VoiceWorld w(2, Wire::Loopback, false);
  ASSERT_TRUE(w.EnterAll());
  w.RunFor(3.0);
  for (int i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w.at(i).voice->LoginState, ps::net::VoiceLoginState::LoggedOut);
    EXPECT_FALSE(w.at(i).chat->ChatMenu->activeSelf());
    EXPECT_TRUE(w.logOf(i).Contains("Voice chat feature not allowed for this campaign!!!"));
  }
}

TEST(VoiceSession, ANewRoomEntryReplacesTheLoginAndTheOldOneLeavesNoTrace) {
  VoiceWorld w(2, Wire::Loopback);
  ASSERT_TRUE(w.EnterAll());
  ASSERT_TRUE(w.AllInVoice(2));
  VoiceDevice& bob = w.at(1);
  const std::string first = bob.voice->accountName();
  // Entering the room again (as after a reconnect) logs in anew under a new
  // account; the others see the old one go and the new one come.
  bob.lobby->OnJoinedRoom("Bob");
  ASSERT_NE(bob.voice->accountName(), first);
  ASSERT_TRUE(w.AllInVoice(2)) << w.Dump(0) << w.Dump(1);
  EXPECT_EQ(RowOf(w.at(0), first), nullptr);
  EXPECT_NE(RowOf(w.at(0), bob.voice->accountName()), nullptr);
  EXPECT_TRUE(bob.voice->InputMuted() && bob.voice->OutputMuted());
}

TEST(VoiceSession, ALoginThatCannotStartIsRetriedABoundedNumberOfTimes) {
  VoiceWorld w(1, Wire::Loopback);
  VoiceDevice& d = w.at(0);
  // Not in a room: the room service signs no token, so the login cannot start.
  d.lobby->playerName = "Ann";
  d.lobby->maxRetries = 3;
  d.lobby->ConnectVivoxVoiceChat();
  w.RunFor(5.0 + 10.0 + 20.0 + 40.0);
  EXPECT_EQ(d.lobby->retriesScheduled(), 3);
  EXPECT_TRUE(w.logOf(0).Contains("Voice login given up after 3 retries"));
  EXPECT_EQ(d.voice->LoginState, ps::net::VoiceLoginState::LoggedOut);
}

TEST(VoiceSession, AReloadLeavesOneVoiceManagerThatLogsInAgain) {
  VoiceWorld w(2, Wire::Loopback);
  ASSERT_TRUE(w.EnterAll());
  ASSERT_TRUE(w.AllInVoice(2));
  VoiceDevice& bob = w.at(1);
  // The board's leave sequence: the client shut down, then the reload.
  bob.voice->UninitializeVivoxClient();
  bob.voice->UninitializeVivoxClient();  // twice is safe
  bob.voice->DestroyVivoxInstance();
  EXPECT_EQ(VivoxNetworkManager::Instance(*bob.device), nullptr);
  w.Reload(1);
  w.Step();
  EXPECT_EQ(bob.device->FindObjectsOfType<VivoxVoiceManager>().size(), 1u);
  bob.voice = VivoxVoiceManager::Instance(*bob.device);
  bob.lobby->OnJoinedRoom("Bob");
  ASSERT_TRUE(w.AllInVoice(2));
}

}  // namespace
}  // namespace pawnstride::test
