// The upgrade request's head as the server reads it: which heads become a
// WebSocket on which service, which are refused with which status, and which
// get no answer at all.

#include <gtest/gtest.h>

#include <string>

#include "server/ws_upgrade.h"

namespace rt::wsupgrade {
namespace {

// The sample key and answer of the WebSocket standard.
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";
// Belongs to kKey: the answer is derived from the key, so the two can only be changed together.
constexpr const char* kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// Builds a complete upgrade request in which one part can be spoilt at a time. An empty key or
// version drops its header line altogether instead of sending an empty value.
std::string Head(const std::string& requestLine, const std::string& extra = "",
                 const std::string& key = kKey, const std::string& version = "13") {
  // The extra text comes last, right before the blank line, so it must consist of whole lines
  // ending in CRLF. One that begins with a space reads as a folded continuation of the version
  // line.
  return requestLine + "\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
         (key.empty() ? "" : "Sec-WebSocket-Key: " + key + "\r\n") +
         (version.empty() ? "" : "Sec-WebSocket-Version: " + version + "\r\n") + extra + "\r\n";
}

// One request and what is expected of its answer. Rows are filled by position, so a row that sets
// the body flag has to spell out the service before it, even where the service is not compared.
struct Case {
  const char* name;
  std::string head;
  Outcome outcome;
  const char* status;  // start of the answer; "" when none is sent
  ServiceKind service = ServiceKind::Room;
  bool body = false;
};

// Googletest puts this into the test's name, so each row needs a unique name made of letters,
// digits or underscores, without spaces or dashes.
std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class UpgradeHead : public testing::TestWithParam<Case> {};

// Reads each head once and checks the outcome, the start of the answer and the body flag; the
// other checks depend on the outcome.
TEST_P(UpgradeHead, IsAnsweredAsTheProtocolSays) {
  const Case& c = GetParam();
  const Answer a = Read(c.head);
  EXPECT_EQ(a.outcome, c.outcome);
  // rfind with position 0 matches at the very start or not at all. An empty status matches any
  // answer, which is why Malformed rows need the check for emptiness below.
  EXPECT_EQ(a.response.rfind(c.status, 0), 0u) << a.response;
  if (c.outcome == Outcome::Malformed) {
    EXPECT_TRUE(a.response.empty()) << a.response;
  }
  // The service has a meaning only for an accepted request. The CRLF in the searched text pins the
  // end of the accept value, so a longer one would not pass.
  if (c.outcome == Outcome::Upgrade) {
    EXPECT_EQ(a.service, c.service);
    EXPECT_NE(a.response.find(std::string("Sec-WebSocket-Accept: ") + kAccept + "\r\n"),
              std::string::npos)
        << a.response;
  }
  // Compared for every outcome: a length of 0 must leave the flag false, and so must a length that
  // is not a number, since that head is malformed as a whole.
  EXPECT_EQ(a.body, c.body);
}

// Near neighbours show where one outcome turns into another. A plain GET of a known path gets 404
// like an unknown path, while a true upgrade request with version 8 or none gets 426. One bad key
// fails by its length, the other by characters base64 does not have. The row in mixed case also
// puts spaces around the key, and these must be trimmed for the accept value to match. Of the two
// lengths 0 and 9, the second still makes it a body.
INSTANTIATE_TEST_SUITE_P(
    Heads, UpgradeHead,
    testing::Values(
        Case{"RoomUpgrades", Head("GET /room HTTP/1.1"), Outcome::Upgrade, "HTTP/1.1 101 "},
        Case{"ChatUpgrades", Head("GET /chat HTTP/1.1"), Outcome::Upgrade, "HTTP/1.1 101 ",
             ServiceKind::Chat},
        Case{"VoiceUpgrades", Head("GET /voice HTTP/1.1"), Outcome::Upgrade, "HTTP/1.1 101 ",
             ServiceKind::Voice},
        Case{"HeaderNamesAndTokensInAnyCaseUpgrade",
             "GET /room HTTP/1.1\r\nupgrade: WebSocket\r\nCONNECTION: keep-alive, upgrade\r\n"
             "sec-websocket-key:  " +
                 std::string(kKey) + " \r\nsec-websocket-version: 13\r\n\r\n",
             Outcome::Upgrade, "HTTP/1.1 101 "},
        Case{"AnEmptyBodyUpgrades", Head("GET /room HTTP/1.1", "Content-Length: 0\r\n"),
             Outcome::Upgrade, "HTTP/1.1 101 "},
        Case{"ABodyIsRefused", Head("GET /room HTTP/1.1", "Content-Length: 5\r\n"),
             Outcome::Refused, "HTTP/1.1 400 ", ServiceKind::Room, true},
        Case{"AChunkedBodyIsRefused", Head("GET /room HTTP/1.1", "Transfer-Encoding: chunked\r\n"),
             Outcome::Refused, "HTTP/1.1 400 ", ServiceKind::Room, true},
        Case{"ALaterSecondLengthStillCountsAsABody",
             Head("GET /room HTTP/1.1", "Content-Length: 0\r\nContent-Length: 9\r\n"),
             Outcome::Refused, "HTTP/1.1 400 ", ServiceKind::Room, true},
        Case{"AnotherPathIsNotFound", Head("GET /admin HTTP/1.1"), Outcome::Refused,
             "HTTP/1.1 404 "},
        Case{"APathWithAQueryIsNotFound", Head("GET /room?x=1 HTTP/1.1"), Outcome::Refused,
             "HTTP/1.1 404 "},
        Case{"APlainRequestIsNotFound", "GET /room HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
             Outcome::Refused, "HTTP/1.1 404 "},
        Case{"APostIsNotFound", Head("POST /room HTTP/1.1"), Outcome::Refused, "HTTP/1.1 404 "},
        Case{"AnOlderHttpIsNotFound", Head("GET /room HTTP/1.0"), Outcome::Refused,
             "HTTP/1.1 404 "},
        Case{"AnotherWebSocketVersionIsAskedForThirteen", Head("GET /room HTTP/1.1", "", kKey, "8"),
             Outcome::Refused, "HTTP/1.1 426 "},
        Case{"NoVersionIsAskedForThirteen", Head("GET /room HTTP/1.1", "", kKey, ""),
             Outcome::Refused, "HTTP/1.1 426 "},
        Case{"NoKeyIsABadRequest", Head("GET /room HTTP/1.1", "", ""), Outcome::Refused,
             "HTTP/1.1 400 "},
        Case{"AKeyOfTheWrongLengthIsABadRequest", Head("GET /room HTTP/1.1", "", "c2hvcnQ="),
             Outcome::Refused, "HTTP/1.1 400 "},
        Case{"AKeyThatIsNotBase64IsABadRequest",
             Head("GET /room HTTP/1.1", "", "!!!!!!!!!!!!!!!!!!!!!!!!"), Outcome::Refused,
             "HTTP/1.1 400 "},
        Case{"ARequestLineWithoutVersionGetsNoAnswer", "GET /room\r\n\r\n", Outcome::Malformed, ""},
        Case{"ARequestLineWithExtraWordsGetsNoAnswer", Head("GET /room HTTP/1.1 extra"),
             Outcome::Malformed, ""},
        Case{"AHeaderWithoutAColonGetsNoAnswer", Head("GET /room HTTP/1.1", "Broken\r\n"),
             Outcome::Malformed, ""},
        Case{"AFoldedHeaderLineGetsNoAnswer", Head("GET /room HTTP/1.1", " folded: yes\r\n"),
             Outcome::Malformed, ""},
        Case{"ALengthThatIsNotANumberGetsNoAnswer",
             Head("GET /room HTTP/1.1", "Content-Length: 5x\r\n"), Outcome::Malformed, ""},
        Case{"AHeadWithoutItsEndGetsNoAnswer", "GET /room HTTP/1.1\r\nHost: 127.0.0.1",
             Outcome::Malformed, ""}),
    NameOf);

}  // namespace
}  // namespace rt::wsupgrade
