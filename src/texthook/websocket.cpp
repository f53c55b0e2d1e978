/*
 * Parses and builds the bytes of the server's side of a WebSocket connection. The caller gathers
 * what a client sends and passes it from its start: first to ReadHandshake until that accepts,
 * then to ReadClientFrame once per frame. Both answer Incomplete while bytes are lacking, and on
 * success set consumed to the length the caller has to remove before the next call.
 */
#include "texthook/websocket.h"

#include <cctype>

#include "texthook/sha1.h"

namespace {

std::string Lower(std::string_view s) {
  // The cast matters: std::tolower is undefined for the negative values that bytes above 0x7F have
  // where char is signed.
  std::string out(s);
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value holds `token` (compared ignoring case).
bool HasToken(std::string_view value, std::string_view token) {
  const std::string want = Lower(token);
  while (!value.empty()) {
    const size_t comma = value.find(',');
    // Without a comma substr takes all that is left, so the last token is compared too:
    // "keep-alive, Upgrade" matches "upgrade" in the second round.
    if (Lower(Trim(value.substr(0, comma))) == want) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

const char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

}  // namespace

std::string WebSocketAcceptKey(std::string_view clientKey) {
  const std::array<uint8_t, 20> digest = Sha1(std::string(clientKey) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  return Base64(digest.data(), digest.size());
}

HandshakeState ReadHandshake(std::string_view received, std::string& response, size_t& consumed) {
  const size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // A request that has reached the limit without its closing blank line is refused, which bounds
    // what a client can make the caller store.
    if (received.size() < kMaxHandshakeBytes) return HandshakeState::Incomplete;
    response = kBadRequest;
    return HandshakeState::Refused;
  }
  consumed = end + 4;
  // The line break of the last header stays in head, so the loop finds an end for each line and
  // next is a real position.
  std::string_view head = received.substr(0, end + 2);
  const size_t firstEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, firstEnd);
  bool upgrade = false, connection = false, version = false;
  std::string key;
  for (size_t at = firstEnd + 2; at < head.size();) {
    const size_t next = head.find("\r\n", at);
    const std::string_view line = head.substr(at, next - at);
    at = next + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "upgrade") upgrade = HasToken(value, "websocket");
    else if (name == "connection") connection = HasToken(value, "upgrade");
    else if (name == "sec-websocket-version") version = value == "13";
    else if (name == "sec-websocket-key") key = std::string(value);
  }
  // "GET " and " HTTP/1.1" take 13 characters together, so a longer line has at least one left for
  // the target. The size test also keeps the subtraction below from wrapping.
  const bool get = requestLine.substr(0, 4) == "GET " && requestLine.size() > 13 &&
                   requestLine.substr(requestLine.size() - 9) == " HTTP/1.1";
  // A key is the base64 of 16 bytes: 24 characters.
  if (!get || !upgrade || !connection || !version || key.size() != 24) {
    response = kBadRequest;
    return HandshakeState::Refused;
  }
  response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
             WebSocketAcceptKey(key) + "\r\n\r\n";
  return HandshakeState::Accepted;
}

std::string WebSocketFrame(uint8_t opcode, std::string_view payload) {
  std::string out;
  // The high bit marks the frame as the last of its message: text, opcode 1, starts with 0x81.
  out += char(0x80 | (opcode & 0x0F));
  const uint64_t n = payload.size();
  // A length byte of 126 or 127 announces a big-endian length of 2 or 8 bytes: 125 is sent as
  // itself, 300 as 126, 1, 44.
  if (n < 126) {
    out += char(n);
  } else if (n < 65536) {
    out += char(126);
    out += char(n >> 8);
    out += char(n & 0xFF);
  } else {
    out += char(127);
    for (int b = 7; b >= 0; --b) out += char(n >> (8 * b) & 0xFF);
  }
  out += payload;
  return out;
}

FrameState ReadClientFrame(std::string_view received, ClientFrame& frame, size_t& consumed) {
  if (received.size() < 2) return FrameState::Incomplete;
  const uint8_t b0 = uint8_t(received[0]), b1 = uint8_t(received[1]);
  if (!(b1 & 0x80)) return FrameState::Bad;  // a client's frames are always masked
  uint64_t n = b1 & 0x7F;
  size_t at = 2;
  if (n == 126 || n == 127) {
    const size_t bytes = n == 126 ? 2 : 8;
    if (received.size() < at + bytes) return FrameState::Incomplete;
    n = 0;
    for (size_t k = 0; k < bytes; ++k) n = n << 8 | uint8_t(received[at + k]);
    at += bytes;
  }
  // Tested as soon as the length is known, before the payload arrives and before n enters a sum or
  // a resize.
  if (n > kMaxClientFramePayload) return FrameState::Bad;
  if (received.size() < at + 4 + n) return FrameState::Incomplete;
  const std::string_view mask = received.substr(at, 4);
  at += 4;
  frame.opcode = b0 & 0x0F;
  frame.payload.resize(size_t(n));
  // The four mask bytes repeat along the payload: byte 5 is combined with mask byte 1.
  for (size_t k = 0; k < n; ++k) frame.payload[k] = char(received[at + k] ^ mask[k % 4]);
  consumed = at + size_t(n);
  return FrameState::Complete;
}
