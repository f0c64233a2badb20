/*
 * Serves the board to one debugger at a time over TCP, without a thread of its own. service polls
 * the sockets, passes what arrives through the packet reader to the session and queues the answers
 * in out_; run advances the board while the client has it resumed and sends the stop reply when it
 * halts. Further clients are told the board is taken. Sending can itself drop the client and set
 * client_ to -1, so code that uses the connection after a send must check it again.
 */
#include "sim/gdb/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim::gdb {

namespace {

constexpr std::size_t kMaxPending = 1u << 20;  // unsent output that drops a client who never reads
constexpr const char* kBusy = "E.one debugger is attached to this board already";

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string peer_name(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
    port = ntohs(in->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

// Listens on the first address of the lookup that can be bound, and throws if none can. The port
// is read back from the socket because a requested port 0 lets the system choose one.
Server::Server(Board& board, const Options& options) : board_(board), options_(options), target_(board) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string where = options.address + ":" + std::to_string(options.port);
  if (const int e = ::getaddrinfo(options.address.c_str(), std::to_string(options.port).c_str(), &hints, &found))
    throw std::runtime_error("cannot listen for a debugger on " + where + ": " + ::gai_strerror(e));
  std::string error = "no address";
  for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 2) == 0) {
      listen_ = fd;
    } else {
      error = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listen_ < 0) throw std::runtime_error("cannot listen for a debugger on " + where + ": " + error);
  set_nonblocking(listen_);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

Server::~Server() {
  if (client_ >= 0) ::close(client_);
  for (const Refused& r : refused_) ::close(r.fd);
  ::close(listen_);
}

void Server::service(int wait_ms) {
  std::vector<pollfd> fds{{listen_, POLLIN, 0}};
  // POLLOUT is asked for only while output is waiting: an idle socket is nearly always writable,
  // and poll would return at once instead of waiting.
  if (client_ >= 0) fds.push_back({client_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
  for (const Refused& r : refused_) fds.push_back({r.fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), wait_ms) <= 0) return;  // nothing, or a signal (the terminal's Ctrl-C)
  std::size_t i = 1;
  if (client_ >= 0) {
    const short ev = fds[i++].revents;
    if (ev & POLLOUT) flush();
    if (client_ >= 0 && (ev & (POLLIN | POLLHUP | POLLERR))) read_client();
  }
  // Backwards, because serve_refused may erase its entry: only entries already visited move down,
  // so k still matches fds[i + k]. Accepting comes last because it may append to refused_ or fill
  // client_, which fds knows nothing of.
  for (std::size_t k = refused_.size(); k-- > 0;)
    if (fds[i + k].revents) serve_refused(refused_[k]);
  if (fds[0].revents & POLLIN) accept_client();
}

void Server::accept_client() {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each packet waits for its answer
  if (client_ >= 0) {
    std::fprintf(stderr, "s3cev40-sim: a second debugger (from %s) was refused: one is attached already\n",
                 peer_name(peer).c_str());
    refused_.push_back({fd, {}});
    return;
  }
  client_ = fd;
  // Session, reader and output all start afresh: a half-read packet or an acknowledgement mode
  // agreed with the previous client would garble the first exchange.
  session_ = std::make_unique<Session>(target_);
  reader_ = PacketReader(kMaxPacket);
  out_.clear();
  last_packet_.clear();
  target_.halt(kSigTrap);
  std::fprintf(stderr, "s3cev40-sim: debugger attached from %s; the board is halted at %s, %.6f s\n",
               peer_name(peer).c_str(), board_.image().describe(board_.cpu().pc()).c_str(), board_.seconds());
}

// A second client: its first packet is answered with the reason, then it is closed.
void Server::serve_refused(Refused& r) {
  char buf[4096];
  const ssize_t n = ::recv(r.fd, buf, sizeof buf, 0);
  if (n > 0 && !r.answered && r.seen.size() < kMaxPacket) {
    r.seen.append(buf, static_cast<std::size_t>(n));
    const std::size_t hash = r.seen.find('#');
    // Waits for the '#' and both checksum digits: with '#' at index 5 that takes 8 bytes. What the
    // packet asks does not matter, as the answer is the same.
    if (hash == std::string::npos || r.seen.size() < hash + 3) return;
    const std::string reply = std::string("+").append(frame(kBusy));
    // Only the sending side is shut: closing with input still unread could reset the connection
    // and lose the reply before the client reads it.
    if (::send(r.fd, reply.data(), reply.size(), MSG_NOSIGNAL) >= 0) ::shutdown(r.fd, SHUT_WR);
    r.answered = true;
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0 && r.answered) return;  // what it sends after the answer, until it closes
  ::close(r.fd);
  refused_.erase(refused_.begin() + (&r - refused_.data()));
}

void Server::read_client() {
  char buf[8192];
  const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return drop_client("disconnected");
  if (n < 0) return;
  for (const Incoming& in : reader_.feed({buf, static_cast<std::size_t>(n)})) {
    serve(in);
    // A kill, a detach or a failed send drops the client; packets left over from the same read are
    // then discarded.
    if (client_ < 0) return;
  }
}

void Server::serve(const Incoming& in) {
  // Read before handle runs, so that a packet which turns acknowledgements off is still
  // acknowledged itself.
  const bool ack = !session_->no_ack();
  switch (in.kind) {
    case Incoming::Ack: return;
    case Incoming::Nack: out_ += last_packet_; return flush();
    case Incoming::Interrupt:
      // Ignored while the board is halted: no stop reply is owed then, and an extra one could be
      // taken for the answer to the next request.
      if (target_.resumed()) send(session_->stop_reply(target_.halt(kSigInt)));
      return;
    case Incoming::BadChecksum:
      if (ack) {
        out_ += "-";
        return flush();
      }
      return send({"E.bad checksum"});
    case Incoming::TooLong:
      // Acknowledged although it was dropped, since a '-' would only bring the same oversized
      // packet again.
      if (ack) out_ += "+";
      return send({"E.packet longer than " + std::to_string(kMaxPacket) + " bytes"});
    case Incoming::Packet: break;
  }
  if (ack) out_ += "+";
  const Session::Reply r = session_->handle(in.payload);
  send(r.payloads);
  if (r.kill) {
    // Set first, because drop_client words its message by it.
    kill_ = true;
    return drop_client("ended the run (kill)");
  }
  if (r.detach) drop_client("detached");
}

void Server::send(const std::vector<std::string>& payloads) {
  for (const std::string& p : payloads) {
    last_packet_ = frame(p);
    out_ += last_packet_;
  }
  flush();
}

// Sends what the socket takes; the rest stays in out_ until service finds the socket writable. A
// backlog above kMaxPending, 1,048,576 bytes, ends the connection.
void Server::flush() {
  while (!out_.empty()) {
    const ssize_t n = ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    return drop_client("went away");
  }
  if (out_.size() > kMaxPending) drop_client("does not read its replies");
}

// Does nothing when the client is already gone, so callers may use it after a send that dropped
// it. The points are cleared so that none set by this client stops the board later.
void Server::drop_client(const char* why) {
  if (client_ < 0) return;
  // What is still to be sent (a detach's OK) goes out before the connection closes.
  if (!out_.empty()) ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(client_);
  client_ = -1;
  out_.clear();
  target_.clear_points();
  target_.halt(kSigTrap);  // the board runs on by itself now, unless the server holds it for the next debugger
  std::fprintf(stderr, "s3cev40-sim: the debugger %s; the board %s\n", why,
               kill_           ? "stops"
               : options_.wait ? "waits for the next one"
                               : "runs on");
}

void Server::run(Picos until, const std::function<bool()>& also) {
  if (!attached() || !target_.resumed()) return;
  // Reaching `until` or `also` gives no stop and so no reply: the client keeps waiting and a later
  // call carries on.
  if (const auto stop = target_.run(until, also)) send(session_->stop_reply(*stop));
}

void Server::finish(int exit_status) {
  if (!attached()) return;
  // Only a client that resumed the board is waiting for a stop reply, so only then is the exit
  // reported as one.
  if (target_.resumed()) {
    Stop s;
    s.reason = Stop::Reason::Exited;
    s.exit_status = exit_status;
    send(session_->stop_reply(s));
  }
  drop_client("was told the run ended");
}

}  // namespace sim::gdb
