// WebSocket framing of the server: the head reader and writer as a table,
// then the socket front against raw bytes — fragments, a ping between them,
// several frames in one write and one frame split over two, and a frame the
// protocol forbids.
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>  // before asio, which uses std::exchange
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "server/server.h"
#include "server/ws_framing.h"
#include "server/ws_server.h"

namespace nettest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using rt::wsframe::HeadStatus;

// A client frame: masked, final unless told, shortest length form.
Bytes ClientFrame(std::uint8_t opcode, const std::string& payload, bool fin = true,
                  bool masked = true) {
  // The FIN bit 0x80 shares the first byte with the opcode, so a final text frame starts with 0x81
  // and a first fragment of text with 0x01.
  Bytes out{static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode)};
  std::uint8_t maskBit = masked ? 0x80 : 0;
  // Up to 125 the length sits in the second byte itself; 126 there announces two more bytes, high
  // byte first. A payload of 300 goes out as 126, 1, 44. There is no form for more than 65535
  // bytes here: the high bits would be lost, so callers must stay below that.
  if (payload.size() < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | payload.size()));
  } else {
    out.push_back(maskBit | 126);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  }
  // A fixed mask keeps the frames the same on every run. An unmasked frame leaves out these four
  // bytes as well as the mask bit, and its payload is XORed with 0, which changes nothing.
  const std::uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) out.insert(out.end(), mask, mask + 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(payload[i]) ^ (masked ? mask[i & 3] : 0));
  }
  return out;
}

// Runs the head reader over a table of raw bytes. The payload column is compared for Ok rows
// alone, so the 0 in the other rows is filler.
TEST(WsFrameTest, ClientHeadsAreReadOrRefused) {
  struct Case {
    Bytes bytes;
    HeadStatus status;
    std::uint64_t payload;
  };
  // Its head takes 8 bytes: two fixed, two of length, four of mask. The row that keeps the first 3
  // bytes therefore ends in the middle of the length.
  Bytes long16 = ClientFrame(rt::wsframe::kText, std::string(300, 'x'));
  // The hand-written rows with an error carry a full mask of zeros, so the head is complete and a
  // refusal cannot be mistaken for Incomplete. 0xC1 is FIN, one reserved bit and opcode 1; 0x89
  // with 0xFE is a ping in the 16-bit length form, while control frames end at 125 bytes; the last
  // row spends that long form on a length of 5.
  const std::vector<Case> cases = {
      {ClientFrame(rt::wsframe::kText, "hi"), HeadStatus::Ok, 2},
      {ClientFrame(rt::wsframe::kPing, ""), HeadStatus::Ok, 0},
      {long16, HeadStatus::Ok, 300},
      {Bytes(long16.begin(), long16.begin() + 3), HeadStatus::Incomplete, 0},
      {Bytes{0x81}, HeadStatus::Incomplete, 0},
      {Bytes{0x81, 0x82, 1, 2}, HeadStatus::Incomplete, 0},  // mask cut off
      {ClientFrame(rt::wsframe::kText, "hi", true, false), HeadStatus::ProtocolError, 0},
      {Bytes{0xC1, 0x80, 0, 0, 0, 0}, HeadStatus::ProtocolError, 0},          // reserved bit
      {Bytes{0x83, 0x80, 0, 0, 0, 0}, HeadStatus::ProtocolError, 0},          // unknown opcode
      {Bytes{0x09, 0x80, 0, 0, 0, 0}, HeadStatus::ProtocolError, 0},          // fragmented ping
      {Bytes{0x89, 0xFE, 0, 126, 0, 0, 0, 0}, HeadStatus::ProtocolError, 0},  // long ping
      {Bytes{0x81, 0xFE, 0, 5, 0, 0, 0, 0}, HeadStatus::ProtocolError, 0},    // not shortest
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    rt::wsframe::Head head;
    auto got = rt::wsframe::ReadClientHead(cases[i].bytes.data(), cases[i].bytes.size(), head);
    EXPECT_EQ(got, cases[i].status) << "case " << i;
    if (got == HeadStatus::Ok) {
      EXPECT_EQ(head.payloadBytes, cases[i].payload) << "case " << i;
    }
  }
}

// The sizes sit on both sides of each change of form: 125 and 126, 65535 and 65536. Without a mask
// the head takes 2 bytes, 2 + 2 or 2 + 8.
TEST(WsFrameTest, ServerHeadsUseTheShortestLengthAndUnmaskingRestoresThePayload) {
  const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
      {0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}, {1u << 20, 10}};
  for (auto [payload, headBytes] : sizes) {
    std::uint8_t head[rt::wsframe::kMaxHeadBytes];
    EXPECT_EQ(rt::wsframe::WriteServerHead(rt::wsframe::kText, payload, head), headBytes);
    EXPECT_EQ(head[0], 0x81);
    EXPECT_EQ(head[1] & 0x80, 0) << "server frames are not masked";
  }
  // 46 bytes is five blocks of eight and a rest of six, so unmasking has to be right for a tail
  // that is not a multiple of the four mask bytes either.
  std::string text = "a payload longer than eight bytes, with a tail";
  Bytes frame = ClientFrame(rt::wsframe::kText, text);
  rt::wsframe::Head head;
  ASSERT_EQ(rt::wsframe::ReadClientHead(frame.data(), frame.size(), head), HeadStatus::Ok);
  // Unmasking works in place and starts after the head, so the rest of the same buffer can be
  // compared with the text directly.
  rt::wsframe::Unmask(frame.data() + head.headBytes, text.size(), head.mask);
  EXPECT_EQ(std::string(frame.begin() + static_cast<std::ptrdiff_t>(head.headBytes), frame.end()),
            text);
}

// Runs a real server on its own thread and talks to it from the test thread with a blocking
// client. Beast makes the handshake and reads the answers; the tests write their frames by hand.
class WsFrameSocketTest : public ::testing::Test {
 protected:
  WsFrameSocketTest() : core_(rt::Settings{}, log_), server_(core_, clock_, log_) {
    std::string error;
    // Port 0 lets the system pick a free port, which server_.port() gives to the client below.
    // Listen must come before both the thread and the connect.
    EXPECT_TRUE(server_.Listen("127.0.0.1", 0, error)) << error;
    thread_ = std::thread([this] { server_.Run(); });
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_.port()));
    // Every read below ends within two seconds, whatever the server does.
    timeval limit{2, 0};
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.handshake("127.0.0.1", "/room");
    // Beast calls this from inside a read, on the reading thread, so pongs_ needs no lock but
    // fills up only while the test reads.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) pongs_.emplace_back(payload);
    });
  }
  // The order matters: Stop makes Run return, and the join must follow before the members go,
  // since destroying a joinable thread ends the process and Run still uses server_ and core_.
  ~WsFrameSocketTest() override {
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
    server_.Stop();
    thread_.join();
  }
  // Goes around Beast's own framing to the TCP socket, which is how broken or oddly cut frames can
  // be sent at all.
  void WriteRaw(const Bytes& bytes) { asio::write(ws_.next_layer(), asio::buffer(bytes)); }
  // Returns one whole message, with fragments joined. On an error or a close this form of read
  // throws, which fails the test.
  std::string ReadText() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  // Members are built in this order: core_ needs log_, server_ needs the three above it, and ws_
  // needs ioc_.
  ps::Log log_;
  ps::RealClock clock_;
  rt::Server core_;
  rt::WsServer server_;
  std::thread thread_;
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_{ioc_};
  std::vector<std::string> pongs_;
};

// The greeting is cut in two with a protocol ping between the halves, which the standard allows
// for control frames. After it come four JSON pings, the last one split over two writes.
TEST_F(WsFrameSocketTest, FragmentsPingsAndFramesAcrossWritesAreHandledInOrder) {
  const std::string hello = R"({"op":"hello","app":"quiz","version":"1"})";
  const std::string ping = R"({"op":"ping"})";
  Bytes burst;
  auto add = [&](const Bytes& b) { burst.insert(burst.end(), b.begin(), b.end()); };
  add(ClientFrame(rt::wsframe::kText, hello.substr(0, 10), false));
  add(ClientFrame(rt::wsframe::kPing, "between"));
  add(ClientFrame(rt::wsframe::kContinuation, hello.substr(10)));
  for (int i = 0; i < 3; ++i) add(ClientFrame(rt::wsframe::kText, ping));
  Bytes last = ClientFrame(rt::wsframe::kText, ping);
  // The frame is 2 + 4 + 13 = 19 bytes long. Cutting after 5 leaves the mask one byte short, so
  // the server has to keep an incomplete head until the second write arrives.
  burst.insert(burst.end(), last.begin(), last.begin() + 5);
  WriteRaw(burst);
  // A mere hint that gives the server a chance to read the first part alone; the expectations hold
  // as well if both parts arrive together.
  std::this_thread::yield();
  WriteRaw(Bytes(last.begin() + 5, last.end()));

  EXPECT_NE(ReadText().find("\"welcome\""), std::string::npos);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadText(), R"({"op":"pong"})") << "pong " << i;
  // Checked after the reads, because the control callback runs during them. This is the protocol's
  // pong with the ping's payload, apart from the four JSON pongs above.
  EXPECT_EQ(pongs_, std::vector<std::string>{"between"});
}

TEST_F(WsFrameSocketTest, UnmaskedFrameEndsTheConnectionWithAProtocolError) {
  WriteRaw(ClientFrame(rt::wsframe::kText, R"({"op":"ping"})", true, false));
  beast::flat_buffer buffer;
  beast::error_code ec;
  // The overload with an error code reports the close as a value instead of throwing.
  ws_.read(buffer, ec);
  // This error means that a close frame arrived, not that the connection just dropped, so the
  // reason below holds the code the server sent.
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(ws_.reason().code, websocket::close_code::protocol_error);
}

}  // namespace
}  // namespace nettest
