// LoopbackServer: a TCP server that listens on 127.0.0.1 only (never another address), served
// by a thread of its own, for the engine's features outside the game (the text hook). It
// accepts up to kMaxClients connections, hands what each sends to a Handler, and writes what
// is queued for each with Send. POSIX sockets; the protocol is the handler's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LoopbackServer {
 public:
  static constexpr int kMaxClients = 16;
  // What is queued for one client beyond this (a reader that does not read) closes it.
  static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;

  // Called on the server's thread, one call at a time; may call Send and Close.
  struct Handler {
    virtual ~Handler() = default;
    virtual void Opened(int /*client*/) {}
    virtual void Received(int client, std::string_view bytes) = 0;
    virtual void Closed(int /*client*/) {}
  };

  LoopbackServer();
  ~LoopbackServer();  // stops the thread and closes every connection
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port, see Port) and starts the thread; false with a
  // one-line `error` when the port cannot be had.
  bool Start(uint16_t port, Handler& handler, std::string& error);
  void Stop();
  uint16_t Port() const;

  // From any thread: bytes queued for the client (nothing for a client that has gone).
  void Send(int client, std::string_view bytes);
  // From any thread: the client is closed once what is queued for it is written.
  void Close(int client);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
