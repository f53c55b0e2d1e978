/*
 * Runs a poll loop on one thread that accepts loopback connections, passes received bytes to the
 * handler and writes queued replies. Other threads never touch a client's socket while the loop
 * runs: Send and Close only change the connection's record under the mutex, then write to a pipe
 * that wakes the poll. The loop rebuilds its poll list from those records on each pass, so the
 * change takes effect there. Handler calls are made with the mutex released, because Send and
 * Close lock it again. Stop ends and joins the thread before it closes the descriptors.
 */
#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct LoopbackServer::Impl {
  struct Connection {
    int fd = -1;
    std::string queued;
    bool closing = false;
  };

  Handler* handler = nullptr;
  int listenFd = -1;
  int wake[2] = {-1, -1};  // a byte written to wake[1] wakes the thread's poll
  uint16_t port = 0;
  bool stop = false;
  std::mutex mutex;        // connections, stop
  std::map<int, Connection> connections;
  // Client numbers count up and are not reused as descriptors are, so a late Send to a client that
  // has gone cannot reach a newer one.
  int nextClient = 1;
  std::thread thread;

  // The pipe does not block. If it is full the write fails, but the bytes already in it wake the
  // poll just as well.
  void Wake() {
    const char b = 0;
    [[maybe_unused]] ssize_t n = ::write(wake[1], &b, 1);
  }
  void Loop();
  void Accept();
  // Reads what the client sent (false: it has gone).
  bool ReadFrom(int client, int fd);
  // Writes what is queued (false: the connection is to be dropped).
  bool WriteTo(int client);
  void Drop(int client);
};

namespace {

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {}
LoopbackServer::~LoopbackServer() { Stop(); }

bool LoopbackServer::Start(uint16_t port, Handler& handler, std::string& error) {
  Impl& s = *impl_;
  s.handler = &handler;
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) {
    error = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  const int yes = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname reads back the port actually bound, which is how a request for port 0 learns its
  // number.
  if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s.listenFd, 8) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    // The text is built before Stop, whose close calls could change errno.
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  // A connection can vanish between poll and accept; a blocking accept would then hold up the
  // whole loop.
  SetNonBlocking(s.listenFd);
  s.port = ntohs(address.sin_port);
  s.thread = std::thread([&s] { s.Loop(); });
  return true;
}

// Must not be called from a handler, since the server's thread would be joining itself. It also
// cleans up after a Start that failed halfway: descriptors still at -1 are skipped. Connections
// open at this point are closed without a Closed call.
void LoopbackServer::Stop() {
  Impl& s = *impl_;
  if (s.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stop = true;
    }
    s.Wake();
    s.thread.join();
  }
  for (auto& [client, c] : s.connections) ::close(c.fd);
  s.connections.clear();
  for (int* fd : {&s.listenFd, &s.wake[0], &s.wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

uint16_t LoopbackServer::Port() const { return impl_->port; }

void LoopbackServer::Send(int client, std::string_view bytes) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.connections.find(client);
    if (it == s.connections.end() || it->second.closing) return;
    // The limit is 4194304 bytes: with 4194300 queued, 10 more exceed it. The backlog is then
    // discarded and the client marked for closing, so nothing more is queued for it.
    if (it->second.queued.size() + bytes.size() > kMaxQueuedBytes) {
      it->second.queued.clear();
      it->second.closing = true;
    } else {
      it->second.queued += bytes;
    }
  }
  s.Wake();
}

void LoopbackServer::Close(int client) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.connections.find(client);
    if (it != s.connections.end()) it->second.closing = true;
  }
  s.Wake();
}

void LoopbackServer::Impl::Loop() {
  std::vector<pollfd> fds;
  std::vector<int> clients;  // the client of fds[k + 2]
  while (true) {
    fds.assign({{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}});
    clients.clear();
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) return;
      for (auto& [client, c] : connections) {
        // POLLOUT is asked for only when there is something to write or a close to finish. An idle
        // socket is nearly always writable, so asking every time would make the loop spin. A
        // closing client with an empty queue needs it too, to reach WriteTo, which reports it as
        // done.
        fds.push_back({c.fd, short(POLLIN | (c.queued.empty() && !c.closing ? 0 : POLLOUT)), 0});
        clients.push_back(client);
      }
    }
    // After an interrupted poll the revents are still the zeros set above, so the pass does
    // nothing and the list is rebuilt.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    for (size_t k = 0; k < clients.size(); ++k) {
      const short ev = fds[k + 2].revents;
      bool keep = true;
      if (ev & (POLLIN | POLLHUP | POLLERR)) keep = ReadFrom(clients[k], fds[k + 2].fd);
      if (keep && (ev & POLLOUT)) keep = WriteTo(clients[k]);
      if (!keep) Drop(clients[k]);
    }
    if (fds[0].revents & POLLIN) Accept();
  }
}

void LoopbackServer::Impl::Accept() {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  int client = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (int(connections.size()) >= kMaxClients) {
      ::close(fd);
      return;
    }
    client = nextClient++;
    connections[client].fd = fd;
  }
  handler->Opened(client);
}

// Takes at most 4096 bytes a pass; poll reports the rest again next time. The handler may
// therefore get a message in pieces, and its view points into this stack buffer, valid only during
// the call.
bool LoopbackServer::Impl::ReadFrom(int client, int fd) {
  char buffer[4096];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (n == 0) return false;
  handler->Received(client, std::string_view(buffer, size_t(n)));
  return true;
}

bool LoopbackServer::Impl::WriteTo(int client) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = connections.find(client);
  if (it == connections.end()) return false;
  Connection& c = it->second;
  if (!c.queued.empty()) {
    // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE that
    // would end the process. The send may take only part: of 10000 bytes queued, 4000 may go now
    // and 6000 stay for the next pass.
    const ssize_t n = ::send(c.fd, c.queued.data(), c.queued.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.queued.erase(0, size_t(n));
  }
  return !(c.closing && c.queued.empty());
}

void LoopbackServer::Impl::Drop(int client) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = connections.find(client);
    if (it == connections.end()) return;
    ::close(it->second.fd);
    connections.erase(it);
  }
  // Called after the entry is erased, so a Send made from Closed finds no client and does nothing.
  handler->Closed(client);
}
