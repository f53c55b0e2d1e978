/*
 * Sends completed messages to WebSocket clients and keeps the latest ones for clients that join
 * later. The server's callbacks add, feed and remove sessions; Received gathers a client's bytes
 * and hands them to the handshake reader until the session is open, then to the frame reader. Both
 * readers use the sessions and the backlog without locking, so they must be called with mutex_
 * held, as Received does.
 */
#include "texthook/text_hook.h"

#include "texthook/websocket.h"

// The server stops while the mutex and the sessions still exist, because its callbacks use them.
HTextHook::~HTextHook() { server_.Stop(); }

bool HTextHook::Start(uint16_t port, std::string& error) { return server_.Start(port, *this, error); }

void HTextHook::MessageCompleted(int /*styler*/, std::string_view utf8) {
  const std::string frame = WebSocketFrame(1, utf8);
  std::lock_guard<std::mutex> lock(mutex_);
  backlog_.push_back(frame);
  if (backlog_.size() > kBacklog) backlog_.pop_front();
  for (auto& [client, session] : sessions_)
    if (session.open) server_.Send(client, frame);
}

void HTextHook::Opened(int client) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[client] = Session{};
}

void HTextHook::Closed(int client) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(client);
}

void HTextHook::Received(int client, std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(client);
  if (it == sessions_.end()) return;
  Session& session = it->second;
  session.received += bytes;
  if (!session.open) ReadHandshakeOf(client, session);
  // Tested again rather than as an else: frames that arrived behind the handshake in the same
  // bytes are read at once.
  if (session.open) ReadFramesOf(client, session);
}

// The answer, then the backlog, then (as they come) the new messages.
void HTextHook::ReadHandshakeOf(int client, Session& session) {
  std::string response;
  size_t consumed = 0;
  switch (ReadHandshake(session.received, response, consumed)) {
    case HandshakeState::Incomplete:
      return;
    case HandshakeState::Refused:
      server_.Send(client, response);
      server_.Close(client);
      session.received.clear();
      return;
    case HandshakeState::Accepted:
      session.received.erase(0, consumed);
      server_.Send(client, response);
      for (const std::string& frame : backlog_) server_.Send(client, frame);
      session.open = true;
      return;
  }
}

// A reader's client sends nothing the hook needs; close and ping are answered, the rest is
// read and dropped.
void HTextHook::ReadFramesOf(int client, Session& session) {
  ClientFrame frame;
  size_t consumed = 0;
  while (true) {
    const FrameState state = ReadClientFrame(session.received, frame, consumed);
    if (state == FrameState::Incomplete) return;
    if (state == FrameState::Bad) {
      server_.Send(client, WebSocketFrame(8, std::string("\x03\xEA", 2)));  // 1002: protocol error
      server_.Close(client);
      session.received.clear();
      return;
    }
    // Removed before the opcode is looked at, so the next round starts at the following frame.
    session.received.erase(0, consumed);
    if (frame.opcode == 8) {
      // The answer repeats at most the first two payload bytes, the status code; an empty payload
      // gets an empty answer.
      server_.Send(client, WebSocketFrame(8, frame.payload.substr(0, 2)));
      server_.Close(client);
      session.open = false;
      session.received.clear();
      return;
    }
    if (frame.opcode == 9) server_.Send(client, WebSocketFrame(10, frame.payload));
  }
}
