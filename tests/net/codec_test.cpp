/*
 * Exercises the frame codec directly, with no server or connection. Text goes through DecodeFrame,
 * whose body then feeds ReadArgs or ReadState; WriteArgs, WriteState and EncodeFrame lead back to
 * text. The round trips join both directions, and tables of bad inputs pin down what each reader
 * refuses. The last test sets ScanRpc and RelayedRpc against that ordinary path. ParseSettings is
 * checked here too, and the tests share no state.
 */
#include <gtest/gtest.h>

#include "platform/net/codec.h"
#include "server/settings.h"

namespace {

using ps::net::DecodeFrame;

TEST(CodecTest, DecodeRefusesWhatIsNotAnObjectWithAnOp) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The 101 spaces are not JSON either, yet FrameTooLarge is expected: with a limit of 100, size
  // is judged ahead of syntax.
  const Case cases[] = {
      {"", "MalformedFrame"},
      {"{", "MalformedFrame"},
      {"[]", "MalformedFrame"},
      {"\"op\"", "MalformedFrame"},
      {R"({"op":1})", "MalformedFrame"},
      {R"({"no":"op"})", "MalformedFrame"},
      {"{\"op\":\"a\xff\"}", "MalformedFrame"},  // not UTF-8
      {R"({"op":"x","a":[[[[[[1]]]]]]})", "MalformedFrame"},
      {std::string(101, ' '), "FrameTooLarge"},
  };
  for (const auto& c : cases) {
    auto d = DecodeFrame(c.text, 100);
    EXPECT_FALSE(d.ok) << c.text;
    EXPECT_EQ(d.error, c.error) << c.text;
  }
  // Brackets inside a string are not nesting, and the escaped quote does not end that string. A
  // depth count that missed either would refuse this valid frame.
  auto ok = DecodeFrame(R"({"op":"rpc","a":["x","y"],"s":"[[[[[[[[\"]"})", 100);
  ASSERT_TRUE(ok.ok) << ok.reason;
  EXPECT_EQ(ok.op, "rpc");
}

TEST(CodecTest, RpcArgumentsRoundTripAndRefuseOtherShapes) {
  // The lowest int32 is written as a subtraction because 2147483648 does not fit a 32-bit int. The
  // pair with an empty second text must come back as a pair, not as one text.
  const ps::net::RpcArgs values[] = {std::monostate{}, std::int32_t{-2147483647 - 1},
                                     std::string("t\xc3\xa9xt"), ps::net::TwoTexts{"a", ""}};
  for (const auto& v : values) {
    ps::net::Json body{{"op", "rpc"}};
    ps::net::WriteArgs(body, v);
    auto d = DecodeFrame(ps::net::EncodeFrame(body), 1000);
    ASSERT_TRUE(d.ok);
    ps::net::RpcArgs back;
    ASSERT_TRUE(ps::net::ReadArgs(d.body, 100, back));
    EXPECT_EQ(back, v);
  }
  // 2147483648 is one past the int32 maximum, and the last text has 13 bytes against the limit of
  // 10 passed below.
  for (const char* bad : {R"({"a":2147483648})", R"({"a":1.5})", R"({"a":true})", R"({"a":["x"]})",
                          R"({"a":["x",1]})", R"({"a":{"k":"v"}})", R"({"a":"0123456789ABC"})"}) {
    ps::net::RpcArgs out;
    EXPECT_FALSE(ps::net::ReadArgs(ps::net::Json::parse(bad), 10, out)) << bad;
  }
}

TEST(CodecTest, StateRoundTripsAndRefusesOtherShapes) {
  ps::net::Json body{{"op", "state"}};
  // Both values are exact in binary, so comparing floats with == after the trip through text is
  // sound.
  ps::net::WriteState(body, 5, {1.5f, -2.0f});
  int view = 0;
  std::vector<float> values;
  ASSERT_TRUE(ps::net::ReadState(body, view, values));
  EXPECT_EQ(view, 5);
  EXPECT_EQ(values, (std::vector<float>{1.5f, -2.0f}));
  // 1e300 is a valid JSON number but lies far beyond the float range (about 3.4e38).
  for (const char* bad :
       {R"({"v":0,"d":[]})", R"({"v":1000001,"d":[]})", R"({"v":"1","d":[]})", R"({"d":[1]})",
        R"({"v":1})", R"({"v":1,"d":{"x":1}})", R"({"v":1,"d":["1"]})", R"({"v":1,"d":[1e300]})",
        R"({"v":1,"d":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ps::net::ReadState(ps::net::Json::parse(bad), view, values));
  }
  // An empty list is a valid state, so the first two refusals above come from the view number
  // alone.
  EXPECT_TRUE(ps::net::ReadState(ps::net::Json::parse(R"({"v":1,"d":[]})"), view, values));
}

TEST(CodecTest, EncodingNeverThrowsOnBadUtf8) {
  // The literal is split because a hex escape takes every hex digit after it: "\xffb" would be
  // read as one escape.
  ps::net::Json body{{"op", "msg"}, {"text", std::string("a\xff") + "b"}};
  // The bad byte becomes U+FFFD, bytes EF BF BD, and its neighbours survive.
  EXPECT_EQ(ps::net::EncodeFrame(body),
            "{\"op\":\"msg\",\"text\":\"a\xef\xbf\xbd"
            "b\"}");
}

TEST(SettingsTest, CommandLineSetsLimitsAndRefusesNonsense) {
  rt::Settings s;
  std::string error;
  ASSERT_TRUE(rt::ParseSettings({"--listen", "127.0.0.1:9001", "--max-frame-bytes", "4096",
                                 "--max-text-bytes", "1024", "--max-rpc-text-bytes", "1024",
                                 "--keepalive-timeout-ms", "2500", "--frames-per-second", "50.5"},
                                s, error))
      << error;
  EXPECT_EQ(s.listenHost, "127.0.0.1");
  EXPECT_EQ(s.listenPort, 9001);
  EXPECT_EQ(s.maxFrameBytes, 4096u);
  // A frame limit below two texts at their limit is raised to fit them.
  ASSERT_TRUE(rt::ParseSettings({"--max-frame-bytes", "1000"}, s, error)) << error;
  // With 1024 kept from the first call this is 3072. The checks below also rely on a second parse
  // leaving options it was not given untouched.
  EXPECT_EQ(s.maxFrameBytes, 2 * s.maxRpcTextBytes + 1024);
  EXPECT_EQ(s.keepAliveTimeout, 2'500'000);
  EXPECT_DOUBLE_EQ(s.framesPerSecond, 50.5);
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "nohost"}, {"--listen", "h:99999"}, {"--max-rooms", "0"},  {"--max-rooms", "-3"},
      {"--max-rooms", "3x"},  {"--no-such", "1"},      {"--max-frame-bytes"},
  };
  for (const auto& args : bad) {
    rt::Settings t;
    EXPECT_FALSE(rt::ParseSettings(args, t, error)) << args[0];
    // A refused value must leave no trace: "3x" may not store the 3 before failing.
    EXPECT_EQ(t.maxRooms, rt::Settings{}.maxRooms);
  }
}

// The relay's fast reading of a call must take exactly what the ordinary
// path takes, and write the same bytes; whatever it is unsure of goes the
// ordinary way.
TEST(CodecTest, CallsReadWithoutADocumentRelayAsTheOrdinaryPathWould) {
  struct Case {
    std::string text;
    bool fast;
  };
  const std::string limit(16, 'x');
  // False does not mean invalid: reordered keys or added spaces are still good JSON, merely left
  // to the ordinary path.
  const Case cases[] = {
      {R"({"m":"Roll","op":"rpc","t":"others"})", true},
      {R"({"a":-2147483648,"m":"Roll","op":"rpc","t":"all"})", true},
      {R"({"a":0,"m":"Roll","op":"rpc","t":"master"})", true},
      {R"({"a":"t)"
       "\xc3\xa9"
       R"(xt \u","m":"Say","op":"rpc","t":"others"})",
       false},  // escape
      {"{\"a\":\"t\xc3\xa9xt\x7f\",\"m\":\"Say\",\"op\":\"rpc\",\"t\":\"others\"}", true},
      {R"({"a":["",")" + limit + R"("],"m":"Two","op":"rpc","t":"others"})", true},
      {R"({"a":")" + limit + R"(x","m":"Say","op":"rpc","t":"others"})", false},  // over
      {R"({"a":2147483648,"m":"Roll","op":"rpc","t":"all"})", false},
      {R"({"a":01,"m":"Roll","op":"rpc","t":"all"})", false},
      {R"({"a":-0,"m":"Roll","op":"rpc","t":"all"})", false},
      {R"({"a":1.5,"m":"Roll","op":"rpc","t":"all"})", false},
      {"{\"a\":\"\xc0\xaf\",\"m\":\"Say\",\"op\":\"rpc\",\"t\":\"all\"}", false},      // overlong
      {"{\"a\":\"\xed\xa0\x80\",\"m\":\"Say\",\"op\":\"rpc\",\"t\":\"all\"}", false},  // surrogate
      {R"({"m":"Ro ll","op":"rpc","t":"all"})", false},
      {R"({"m":"Roll","op":"rpc","t":"everyone"})", false},
      {R"({"m":"Roll","op":"rpc","t":"all","x":1})", false},
      {R"({"op":"rpc","m":"Roll","t":"all"})", false},  // another order
      {R"({ "m":"Roll","op":"rpc","t":"all"})", false},
      {R"({"m":"Roll","op":"rpc","t":"all"} )", false},
      {R"({"a":["a"],"m":"Roll","op":"rpc","t":"all"})", false},
  };
  for (const auto& c : cases) {
    ps::net::RawRpc call;
    bool fast = ps::net::ScanRpc(c.text, 64, 16, call);
    EXPECT_EQ(fast, c.fast) << c.text;
    if (!fast) continue;
    // The ordinary path: decode, check, write.
    auto d = DecodeFrame(c.text, 1 << 16);
    ASSERT_TRUE(d.ok) << c.text;
    ps::net::RpcArgs args;
    ASSERT_TRUE(ps::net::ReadArgs(d.body, 16, args)) << c.text;
    ps::net::Json out{{"op", "rpc"}, {"m", d.body["m"]}, {"s", 3}};
    ps::net::WriteArgs(out, args);
    // Bytes are compared, not parsed values, so key order and escaping count too. The target is
    // dropped and the sender, 3, added.
    EXPECT_EQ(ps::net::RelayedRpc(call, 3), ps::net::EncodeFrame(out)) << c.text;
    EXPECT_EQ(ps::net::RpcTargetWireName(call.target), d.body["t"].get<std::string>());
  }
}

}  // namespace
