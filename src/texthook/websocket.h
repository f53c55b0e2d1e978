// The server side of the WebSocket protocol, as much as a text hook needs: the opening
// handshake (the client's HTTP upgrade request and the server's "101 Switching Protocols"
// answer), unmasked text frames to the client, and reading the client's masked frames (close,
// ping; anything else is read and ignored). Pure functions over bytes; the connections are
// the text hook's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kMaxHandshakeBytes = 8192;
inline constexpr uint64_t kMaxClientFramePayload = 65536;

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string WebSocketAcceptKey(std::string_view clientKey);

enum class HandshakeState { Incomplete, Accepted, Refused };
// Looks at what a client has sent so far. Accepted: a complete GET request upgrading to a
// WebSocket of version 13 with a key; `response` is the answer to send and `consumed` the
// request's length. Refused: a request that is not one (or too long); `response` is the HTTP
// error to send before closing.
HandshakeState ReadHandshake(std::string_view received, std::string& response, size_t& consumed);

// One unmasked, unfragmented frame (opcode 1 for text, 8 close, 10 pong).
std::string WebSocketFrame(uint8_t opcode, std::string_view payload);

struct ClientFrame {
  uint8_t opcode = 0;
  std::string payload;  // unmasked
};
enum class FrameState { Incomplete, Complete, Bad };
// Reads one frame from the start of `received`. Complete: `frame` and `consumed` are set.
// Bad: an unmasked frame or one larger than kMaxClientFramePayload (the connection is closed).
FrameState ReadClientFrame(std::string_view received, ClientFrame& frame, size_t& consumed);
