// HTextHook: the message text for readers' tools (dictionaries, machine translators): every
// completed message of the message stream, as UTF-8, one WebSocket text frame per message,
// to every client connected to 127.0.0.1:PORT (--text-hook PORT). A client that connects
// later first receives the last kBacklog messages, oldest first.
//
// The stream calls in on the main thread; the connections live on the server's thread. The
// backlog and the set of open sessions are shared under one mutex, so a client that opens
// while a message arrives gets it exactly once, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/loopback_server.h"
#include "stream/message_stream.h"

class HTextHook : public MessageListener, private LoopbackServer::Handler {
 public:
  static constexpr size_t kBacklog = 20;

  ~HTextHook() override;
  // Listens on 127.0.0.1:port (0: any free port); false with a one-line `error`.
  bool Start(uint16_t port, std::string& error);
  uint16_t Port() const { return server_.Port(); }

  void MessageCompleted(int styler, std::string_view utf8) override;

 private:
  struct Session {
    std::string received;  // not yet read: the handshake, then the client's frames
    bool open = false;     // the handshake is done: messages are sent
  };
  void Opened(int client) override;
  void Received(int client, std::string_view bytes) override;
  void Closed(int client) override;
  void ReadHandshakeOf(int client, Session& session);
  void ReadFramesOf(int client, Session& session);

  std::mutex mutex_;
  std::deque<std::string> backlog_;  // the frames of the last kBacklog messages
  std::map<int, Session> sessions_;
  LoopbackServer server_;  // last: its thread stops before the sessions go
};
