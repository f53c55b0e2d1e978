// The WebSocket pieces of the text hook: SHA-1 and base64 against published vectors, the
// handshake (the RFC's own example key), frames both ways, and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "texthook/sha1.h"
#include "texthook/websocket.h"

namespace {

// Checks the digest and base64 helpers, then the readers that take a handshake or a frame from a
// stream arriving in pieces. A reader gets the bytes received so far and answers that it needs
// more, that it took a whole item, or that the input is refused; for a whole item, consumed tells
// how many bytes belong to it. Fixed examples pin the exact bytes, then a seeded random run
// damages such examples and checks the bounds of what was taken.
std::string Hex(const std::array<uint8_t, 20>& d) {
  std::string out;
  // The comma keeps both appends in the loop body: 0xda adds "d" from the high four bits, then "a"
  // from the low four.
  for (uint8_t b : d) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
  return out;
}

TEST(Sha1, PublishedVectors) {
  // The 56-byte input matters for the padding: with at least 9 bytes to add it passes 64, so the
  // digest needs a second block.
  const struct {
    std::string in;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Sha1(c.in)), c.digest) << c.in.size();
}

TEST(Base64, PaddingOfEachLength) {
  const uint8_t bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  const char* expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  // The length is also the index of the expected text. Four bytes give one full group and one byte
  // over: "Zm9v", then "Yg==".
  for (size_t n = 0; n <= 6; ++n) EXPECT_EQ(Base64(bytes, n), expected[n]);
}

// An array and not a pointer, so that sizeof gives its length plus one for the terminator. Upgrade
// stands second in the Connection list, so a reader comparing the whole value would miss it.
const char kRequest[] =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:6677\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

TEST(Handshake, AcceptsAnUpgradeWithTheKeysDigest) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  std::string response;
  size_t consumed = 0;
  const std::string received = std::string(kRequest) + "\x81";  // a frame already following
  ASSERT_EQ(ReadHandshake(received, response, consumed), HandshakeState::Accepted);
  // The count ends at the blank line, so the 0x81 after it is left for the frame reader.
  EXPECT_EQ(consumed, sizeof kRequest - 1);
  EXPECT_NE(response.find("101 Switching Protocols"), std::string::npos);
  EXPECT_NE(response.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
}

TEST(Handshake, WaitsForTheWholeRequestAndRefusesOthers) {
  std::string response;
  size_t consumed = 0;
  // The first 60 bytes end right after "Upgrade: websocket", before any blank line.
  EXPECT_EQ(ReadHandshake(std::string(kRequest).substr(0, 60), response, consumed), HandshakeState::Incomplete);
  const std::string request = kRequest;
  // Changes the first occurrence of one part and leaves the rest valid, so each refusal has a
  // single cause. The part must occur in the request, or replace throws.
  auto without = [&](const std::string& part, const std::string& with) {
    std::string r = request;
    r.replace(r.find(part), part.size(), with);
    return r;
  };
  // The last entry has no blank line either, yet at kMaxHandshakeBytes the answer must be Refused
  // and not Incomplete, or a client could make the reader wait for ever.
  const std::string refused[] = {
      without("GET ", "POST "),
      without("Upgrade: websocket", "Upgrade: h2c"),
      without("keep-alive, Upgrade", "keep-alive"),
      without("Version: 13", "Version: 8"),
      without("dGhlIHNhbXBsZSBub25jZQ==", "short"),
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      std::string(kMaxHandshakeBytes, 'x'),  // never ends
  };
  for (const std::string& r : refused) {
    EXPECT_EQ(ReadHandshake(r, response, consumed), HandshakeState::Refused) << r.substr(0, 40);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // response begins with the 400 status.
    EXPECT_EQ(response.rfind("HTTP/1.1 400", 0), 0u);
  }
}

TEST(Frames, ServerFramesCarryTheLengthInEachForm) {
  EXPECT_EQ(WebSocketFrame(1, "hi"), std::string("\x81\x02hi"));
  const std::string medium = WebSocketFrame(1, std::string(300, 'x'));
  // 300 is 0x012C: the length byte holds the marker 0x7E and two bytes follow, high byte first.
  EXPECT_EQ(medium.substr(0, 4), std::string("\x81\x7E\x01\x2C", 4));
  EXPECT_EQ(medium.size(), 304u);
  const std::string large = WebSocketFrame(1, std::string(70000, 'x'));
  // 70000 is 0x011170, written in eight bytes after the marker 0x7F. The explicit count of 10 is
  // needed because the literal holds zero bytes.
  EXPECT_EQ(large.substr(0, 10), std::string("\x81\x7F\0\0\0\0\0\x01\x11\x70", 10));
}

std::string Masked(uint8_t opcode, const std::string& payload) {
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  std::string f;
  f += char(0x80 | opcode);
  f += char(0x80 | payload.size());
  f.append(mask, 4);
  // Each payload byte is XORed with the mask byte at its position modulo 4; the same step undoes
  // it in the reader.
  for (size_t k = 0; k < payload.size(); ++k) f += char(payload[k] ^ mask[k % 4]);
  return f;
}

TEST(Frames, ClientFramesAreUnmaskedAndBadOnesRefused) {
  ClientFrame frame;
  size_t consumed = 0;
  const std::string ping = Masked(9, "ping!");
  // The whole frame is 2 + 4 + 5 = 11 bytes, so this cut falls inside the mask.
  EXPECT_EQ(ReadClientFrame(ping.substr(0, 5), frame, consumed), FrameState::Incomplete);
  ASSERT_EQ(ReadClientFrame(ping + "more", frame, consumed), FrameState::Complete);
  EXPECT_EQ(frame.opcode, 9);
  EXPECT_EQ(frame.payload, "ping!");
  EXPECT_EQ(consumed, ping.size());
  EXPECT_EQ(ReadClientFrame(std::string("\x81\x02hi"), frame, consumed), FrameState::Bad) << "unmasked";
  // The eight length bytes say 65537. No mask or payload follows, so the refusal has to come from
  // the announced length alone, without waiting for the data.
  EXPECT_EQ(ReadClientFrame(std::string("\x81\xFF\0\0\0\0\0\x01\0\x01", 10), frame, consumed), FrameState::Bad)
      << "larger than the limit";
}

// Whatever a client sends, the readers never read past it and take at most what is there:
// valid requests and frames with bytes changed, cut or added, and noise (under the sanitizers).
TEST(Frames, DamagedInputIsNeverReadPast) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(24);
  const std::string seeds[] = {kRequest, Masked(1, "hello"), Masked(9, std::string(130, 'p')),
                               std::string("\x81\xFE\x01\x00", 4) + std::string(260, 'x')};
  for (int round = 0; round < 20000; ++round) {
    std::string input = seeds[round % 4];
    const int edits = 1 + int(random() % 4);
    // An edit may cut the input to nothing; the loop then stops, since a remainder by a size of
    // zero is undefined.
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const size_t at = random() % input.size();
      switch (random() % 3) {
        case 0: input[at] = char(random()); break;
        case 1: input.resize(at); break;
        default: input.insert(at, 1, char(random())); break;
      }
    }
    std::string response;
    size_t consumed = 0;
    if (ReadHandshake(input, response, consumed) == HandshakeState::Accepted) {
      EXPECT_LE(consumed, input.size());
    }
    ClientFrame frame;
    // Cleared so that a count left by the handshake reader is not taken for the frame's.
    consumed = 0;
    if (ReadClientFrame(input, frame, consumed) == FrameState::Complete) {
      EXPECT_LE(consumed, input.size());
      EXPECT_LE(frame.payload.size(), kMaxClientFramePayload);
    }
  }
}

}  // namespace
