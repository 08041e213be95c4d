// Local hosting announcements on the voice channel: which texts count, what
// the panel shows for them, and a match hosted and joined over TCP on
// 127.0.0.1 between two devices of one room.
#include <gtest/gtest.h>

#include "platform/scene/object.h"
#include "tests/voice_session/voice_world.h"

namespace pawnstride::test {
namespace {

// One row of the table below. The name becomes part of the gtest name, so it must be unique and
// free of spaces. The address is compared only when counts is true, so rejected rows leave it
// empty.
struct AnnouncementCase {
  const char* name;
  const char* text;
  const char* sender;
  bool counts;
  const char* address;
};

// gtest finds this overload through the type's namespace and prints the announcement text in
// failures instead of the raw bytes of the struct.
void PrintTo(const AnnouncementCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

std::string AnnouncementName(const testing::TestParamInfo<AnnouncementCase>& info) {
  return info.param.name;
}

class Announcements : public testing::TestWithParam<AnnouncementCase> {};

TEST_P(Announcements, CountOnlyFromTheirSenderForALocalAddress) {
  const AnnouncementCase& c = GetParam();
  const auto a = ParseAnnouncement(c.text, c.sender);
  // Stops here on a mismatch, so the address is not compared for a result that should not exist.
  ASSERT_EQ(a.has_value(), c.counts);
  if (a) {
    EXPECT_EQ(a->address, c.address);
  }
  // The panel shows a chat line for anything that does not count.
  const PanelLine line = FormatPanelLine(c.sender, c.text, false, "12:00");
  // Either phrase must be present exactly when counts is true, which ties the panel's judgement to
  // the parser's: a line may not be announced by one and refused by the other.
  EXPECT_EQ(line.text.find("has begun hosting") != std::string::npos ||
                line.text.find("match has ended") != std::string::npos,
            c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Announcements,
    testing::Values(
        AnnouncementCase{"OpenFromItsSender", "<Open>Ann:192.168.1.20", "Ann", true,
                         "192.168.1.20"},
        AnnouncementCase{"ClosedFromItsSender", "<Closed>Ann:10.0.0.7", "Ann", true, "10.0.0.7"},
        AnnouncementCase{"NameWithColonsTakesTheLastOne", "<Open>A:n:n:172.16.0.1", "A:n:n", true,
                         "172.16.0.1"},
        AnnouncementCase{"LinkLocal", "<Open>Ann:169.254.3.4", "Ann", true, "169.254.3.4"},
        AnnouncementCase{"Loopback", "<Open>Ann:127.0.0.1", "Ann", true, "127.0.0.1"},
        AnnouncementCase{"ForSomeoneElse", "<Open>Bob:192.168.1.20", "Ann", false, ""},
        AnnouncementCase{"PublicAddress", "<Open>Ann:8.8.8.8", "Ann", false, ""},
        AnnouncementCase{"OutsideTheTwelveBitBlock", "<Open>Ann:172.32.0.1", "Ann", false, ""},
        AnnouncementCase{"HostName", "<Open>Ann:evil.example", "Ann", false, ""},
        AnnouncementCase{"AddressWithPort", "<Open>Ann:192.168.1.2:80", "Ann", false, ""},
        AnnouncementCase{"LeadingZeros", "<Open>Ann:010.0.0.1", "Ann", false, ""},
        AnnouncementCase{"OctetTooLarge", "<Open>Ann:192.168.1.256", "Ann", false, ""},
        AnnouncementCase{"NoColon", "<Open>Ann 192.168.1.2", "Ann", false, ""},
        AnnouncementCase{"QuotedInAChatLine", "look: <Open>Ann:192.168.1.2", "Ann", false, ""},
        AnnouncementCase{"PlainChat", "see you at 10:30", "Ann", false, ""}),
    AnnouncementName);

TEST(PanelLines, NamesAndTextsCannotChangeTheMarkup) {
  // The name carries a tag and the text carries both a tag and a format placeholder, so each input
  // is tried. The placeholder has to come out as typed, not be filled in or dropped.
  const PanelLine own = FormatPanelLine("<color=red>Ann", "hi {0} <size=90>big", true, "t");
  EXPECT_TRUE(own.own);
  EXPECT_EQ(own.text.find("<color=red>"), std::string::npos);
  EXPECT_EQ(own.text.find("<size=90>"), std::string::npos);
  EXPECT_NE(own.text.find("{0}"), std::string::npos);
  EXPECT_NE(ps::StripRichText(own.text).find("color=red"), std::string::npos)
      << "an escaped tag must still be shown as typed";
  // Compared as a whole string, so a change to the colours, the line break or the zero-size time
  // stamp shows up here.
  const PanelLine hosting = FormatPanelLine("Ann", "<Open>Ann:10.1.2.3", false, "t");
  EXPECT_EQ(hosting.text,
            "<color=#FFFFFF>Ann has begun hosting a match.</color>\n<color=#FFFFFF><size=0>t"
            "</size></color>");
}

TEST(LocalHosting, AnOpenMatchBecomesAJoinButtonThatConnectsAndOnlyItsHostCloses) {
  VoiceWorld w(3, Wire::Loopback);
  ASSERT_TRUE(w.EnterAll());
  ASSERT_TRUE(w.AllInVoice(3));
  VoiceDevice& ann = w.at(0);
  VoiceDevice& bob = w.at(1);
  VoiceDevice& cyd = w.at(2);
  // Bob hosts: a TCP host on this machine, announced on the room's channel.
  bob.hosting->HostStep();
  ASSERT_TRUE(bob.network->host().running());
  // The announcement travels over the voice channel, so Ann's list fills only after some steps;
  // five seconds bounds the wait.
  ASSERT_TRUE(w.RunUntil([&] { return ann.hosting->lobbyPlayers().size() == 1; }, 5.0));
  // Both names refer into Ann's list rather than to copies, so the entry has to survive until the
  // button is clicked further down.
  const auto& [address, button] = *ann.hosting->lobbyPlayers().begin();
  EXPECT_EQ(address, "127.0.0.1");
  const auto* caption = button.object->Find("Text")->GetComponent<ps::ui::Text>();
  EXPECT_EQ(caption->text, "Bob's Game (127.0.0.1)");
  EXPECT_TRUE(bob.hosting->lobbyPlayers().empty()) << "one's own match listed";
  // The panel names the host.
  ASSERT_FALSE(ann.panel->rows().empty());
  EXPECT_NE(ann.panel->rows().back()->GetComponent<ps::ui::Text>()->text.find(
                "Bob has begun hosting a match."),
            std::string::npos);

  // Cyd's "<Closed>" for Bob's address is not Bob's: the button stays.
  cyd.voice->SendMatchStatusMessage(VivoxVoiceManager::MatchStatus::Closed, "127.0.0.1",
                                    CreatedRoomNameForVivox(*cyd.device));
  // A message that should change nothing gives no event to wait for, so a fixed time is run before
  // the list is checked again.
  w.RunFor(0.5);
  EXPECT_EQ(ann.hosting->lobbyPlayers().size(), 1u);

  // Ann opens the hosting panel and joins: the client reaches Bob's host
  // and hears its name.
  ann.hosting->gameObject().Find("HostingPanel")->SetActive(true);
  // The announcement carries an address without a port, so the port of Bob's running host is
  // copied over. This has to happen before the click, which starts the connection.
  ann.network->port = bob.network->host().port();
  ASSERT_TRUE(button.object->GetComponent<ps::ui::Button>()->Click());
  ASSERT_TRUE(w.RunUntil([&] { return ann.network->client().connected(); }, 5.0));
  EXPECT_EQ(ann.network->client().hostName(), "Bob");
  EXPECT_EQ(bob.network->host().clients(), 2);  // its own client and Ann
}

}  // namespace
}  // namespace pawnstride::test
