// The registration form: when "Play" takes taps, the invalid-address note,
// the saved form and its popup.

#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

// One row of the form table. The three texts and the consent go in; "enabled" and "note" are what
// the button and the invalid-address text must show. The two are separate expectations, because an
// empty e-mail field disables the button without showing the note.
struct FormCase {
  const char* name;
  const char* player;
  const char* email;
  const char* division;
  bool consent;
  bool enabled;
  bool note;
};

class RegistrationForm : public testing::TestWithParam<FormCase> {};

// The world runs for 0.1 s between filling the form and reading the results, since the button
// follows the fields as the lobby is stepped. The device is never connected here, so the button
// must open on the form alone.
TEST_P(RegistrationForm, PlayTakesTapsOnlyWhenEverythingIsThere) {
  const FormCase& c = GetParam();
  SessionWorld w(1, Wire::Loopback, 2);
  LobbyManager& lobby = *w.at(0).lobby;
  w.at(0).content->consent = c.consent;
  lobby.playerNameInput->SetText(c.player);
  lobby.emailInput->SetText(c.email);
  lobby.divisionInput->SetText(c.division);
  w.RunFor(0.1);
  EXPECT_EQ(lobby.createRoomBtn->interactable, c.enabled);
  EXPECT_EQ(lobby.invalidTxt->gameObject().activeSelf(), c.note);
}

// Each row after the first changes a single input of "AllThere", so a failing row points at one
// field. The note belongs to addresses that are present but refused: "ann@x" shows it, "" does
// not.
const FormCase kForms[] = {
    {"AllThere", "Ann", "ann@example.org", "North", true, true, false},
    {"DivisionEmpty", "Ann", "ann@example.org", "", true, false, false},
    {"NameEmpty", "", "ann@example.org", "North", true, false, false},
    {"InvalidAddress", "Ann", "ann@x", "North", true, false, true},
    {"AddressEndingInALineSeparator", "Ann", "ann@example.org\u2028", "North", true, false, true},
    {"AddressEndingInACarriageReturn", "Ann", "ann@example.org\r", "North", true, false, true},
    {"EmailEmpty", "Ann", "", "North", true, false, false},
    {"NoConsent", "Ann", "ann@example.org", "North", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& p) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters and digits.
                           return std::string(p.param.name);
                         });

TEST(RegistrationFormState, WithdrawnConsentDisablesPlayAtTheNextStep) {
  SessionWorld w(1, Wire::Loopback, 2);
  LobbyManager& lobby = *w.at(0).lobby;
  lobby.playerNameInput->SetText("Ann");
  lobby.emailInput->SetText("ann@example.org");
  lobby.divisionInput->SetText("North");
  w.RunFor(0.1);
  // Without this check the last expectation would also pass for a button that had never been
  // enabled.
  ASSERT_TRUE(lobby.createRoomBtn->interactable);
  w.at(0).content->consent = false;
  w.Step();
  EXPECT_FALSE(lobby.createRoomBtn->interactable);
}

TEST(RegistrationFormState, TheSubmittedFormIsSavedAsTypedAndOfferedAtTheNextStart) {
  SessionWorld w(1, Wire::Loopback, 2);
  SessionDevice& d = w.at(0);
  // Called before anything is saved, so the popup must stay hidden; the same call after a
  // registration must show it.
  d.lobby->CheckIfCanLoadUserRegData();
  EXPECT_FALSE(d.lobby->registrationDataFillPopup->activeSelf());  // first start
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.Register(0, "  Ann", "ann@example.org", "North"));
  // Kept as typed, leading blanks too, in the saved form and the nickname.
  auto saved =
      ps::json::Read<UserRegistrationData>(d.device->settings().GetString("SavedRegFillData"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value.userName, "  Ann");
  // Register passes no age, and the field must come back from the saved JSON as absent, not as
  // zero.
  EXPECT_EQ(saved.value.userAge, std::nullopt);
  EXPECT_EQ(d.device->settings().GetInt("isInitialData"), 1);
  EXPECT_EQ(d.room().NickName(), "  Ann_" + d.room().UserId());
  EXPECT_EQ(d.client->m_Player->username, d.room().NickName());
  EXPECT_EQ(d.quiz->userInGameDetails, d.client->m_Player);
  // The next start offers it; taking it fills the fields and the consent.
  d.lobby->LeaveRoomAndLobby_RedirectToRegistration();
  // The fields are emptied so that the texts found after the popup is accepted can only come from
  // the saved form.
  d.lobby->playerNameInput->SetText("");
  d.lobby->emailInput->SetText("");
  d.lobby->CheckIfCanLoadUserRegData();
  EXPECT_TRUE(d.lobby->registrationDataFillPopup->activeSelf());
  d.lobby->UserRegistrationDataSelectionBtnClick(true);
  EXPECT_FALSE(d.lobby->registrationDataFillPopup->activeSelf());
  EXPECT_EQ(d.lobby->playerNameInput->text(), "  Ann");
  EXPECT_EQ(d.lobby->emailInput->text(), "ann@example.org");
  EXPECT_TRUE(d.lobby->consentToggle->isOn());
  // A saved form that does not read fills nothing (and says so).
  d.device->settings().SetString("SavedRegFillData", "{not json");
  // Emptied again, or the address filled in a moment ago would hide whether the unreadable form
  // wrote something.
  d.lobby->emailInput->SetText("");
  d.lobby->UserRegistrationDataSelectionBtnClick(true);
  EXPECT_EQ(d.lobby->emailInput->text(), "");
  EXPECT_TRUE(w.logOf(0).Contains("The saved registration form does not read"));
}

}  // namespace
// The first call starts the sequence and traces at once, so the count is 1 before time moves. Once
// connected, the sequence must end by itself.
TEST(LobbyConnection, TheCheckTracesEveryHalfSecondUntilConnectedThenEnds) {
  SessionWorld w(1, Wire::Loopback);
  LobbyManager& lobby = *w.at(0).lobby;
  const char* trace = "Not connected to the room service yet";
  lobby.ConnectToMasterIfNotConnected();
  EXPECT_TRUE(lobby.IsSequenceRunning("ConnectionCheck"));
  EXPECT_EQ(w.logOf(0).Count(trace), 1);
  lobby.ConnectToMasterIfNotConnected();  // one check at a time
  EXPECT_EQ(w.logOf(0).Count(trace), 1);
  ASSERT_TRUE(w.ConnectAll());
  w.RunFor(1.0);
  EXPECT_FALSE(lobby.IsSequenceRunning("ConnectionCheck"));
  // The count is taken after the sequence has ended. A check still running would add about four
  // traces in the next 2 s, at one each half second.
  const int traced = w.logOf(0).Count(trace);
  w.RunFor(2.0);
  EXPECT_EQ(w.logOf(0).Count(trace), traced);
  EXPECT_FALSE(w.logOf(0).Contains("no step sequence named"));
}

}  // namespace pawnstride::test
