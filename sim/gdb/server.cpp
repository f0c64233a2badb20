/*
 * Serves one GDB client over TCP, taking turns with the emulation: `service` polls the sockets and
 * handles what arrived, `run` lets the board advance. Received bytes become packets in reader_,
 * session_ answers them, and the framed replies queue in out_ until the socket takes them. With a
 * client attached the board moves only while the target is resumed; without one it runs freely.
 * Further clients are kept in refused_ until they have been told why. Sending can drop the client,
 * so client_ must be tested again after any send or flush.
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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim::gdb {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMaxPending = 1u << 20;  // unsent output that drops a client who never reads
constexpr const char* kBusy = "one debugger is attached to this board already";
// Bounds one call's work, so that a stream of connections cannot keep the board from running; the
// rest wait in the listen queue.
constexpr int kAcceptsPerService = 16;

// A connection that poll announced may be gone by the time it is accepted; a blocking socket would
// then hang the whole loop.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct Peer {
  std::string host = "?";
  unsigned port = 0;
  std::string name() const { return host + ":" + std::to_string(port); }
};

Peer peer_of(const sockaddr_storage& a) {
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
  return {host, port};
}

// The refusal, as the answer to the packet it sent (or unasked), then the end of what it gets.
void tell_busy(int fd) {
  // The + acknowledges the client's packet. Only the sending side is shut down afterwards, so the
  // client can still read the answer up to its end.
  const std::string reply = std::string("+").append(frame(std::string("E.") + kBusy));
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
}

}  // namespace

// Takes the first resolved address that can be bound and listened on, and throws when there is
// none; the error told is then the last bind or listen failure.
Server::Server(Debugger& board, const Options& options)
    : board_(board),
      options_(options),
      target_(board),
      clock_(options.clock ? options.clock : [] { return std::chrono::steady_clock::now(); }),
      log_("s3cev40-sim:", options.log, clock_) {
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
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0) {
      listen_ = fd;
    } else {
      // Read before close, which may change errno.
      error = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listen_ < 0) throw std::runtime_error("cannot listen for a debugger on " + where + ": " + error);
  if (options.history) target_.keep_history(*options.history);
  set_nonblocking(listen_);
  // The port is asked of the socket, because with port 0 in the options the system chooses one.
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

// One round: the client, then the refused ones, then new connections. Accepting comes last because
// fds mirrors refused_ as it was before the poll; an entry added earlier would have no slot there.
void Server::service(int wait_ms) {
  const Instant now = clock_();
  // While accepting fails (no descriptor left), the listening socket is left out until the next try.
  std::vector<pollfd> fds{{now >= accept_again_ ? listen_ : -1, POLLIN, 0}};
  // POLLOUT is asked for only with output waiting; an idle socket is nearly always writable and
  // would end each poll at once.
  if (client_ >= 0) fds.push_back({client_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
  // 2 with a client (after the listening socket and the client), otherwise 1.
  const std::size_t first_refused = fds.size();
  for (const Refused& r : refused_) fds.push_back({r.fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), poll_timeout(wait_ms, now)) < 0) return;  // a signal (the terminal's Ctrl-C)
  if (client_ >= 0) {
    const short ev = fds[1].revents;
    if (ev & POLLOUT) flush();
    // The flush may have dropped the client. A hang-up or error goes to read_client too, where
    // recv tells what happened.
    if (client_ >= 0 && (ev & (POLLIN | POLLHUP | POLLERR))) read_client();
  }
  const Instant after = clock_();
  // From the back, so that an erase moves only entries already visited and k still matches its
  // slot in fds.
  for (std::size_t k = refused_.size(); k-- > 0;) {
    Refused& r = refused_[k];
    bool open = !fds[first_refused + k].revents || serve_refused(r, after);
    if (open && after >= r.close_at) {
      if (!r.answered) answer_refused(r, after);  // it sent nothing: told unasked
      open = false;
    }
    if (open) continue;
    ::close(r.fd);
    refused_.erase(refused_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (fds[0].revents & POLLIN) accept_clients();
}

// Until the next instant the server has something to do by itself, at most `wait_ms`.
int Server::poll_timeout(int wait_ms, Instant now) const {
  Instant next = Instant::max();
  if (now < accept_again_) next = accept_again_;
  for (const Refused& r : refused_) next = std::min(next, r.close_at);
  if (next == Instant::max()) return wait_ms;
  // Rounded up: with 0.4 ms left, a timeout of 0 would make poll return again and again until the
  // deadline. A deadline already past gives 0.
  const long long until = std::max<long long>(0, std::chrono::ceil<milliseconds>(next - now).count());
  // A negative wait_ms means no limit, so the deadline alone counts: 250 ms left gives 250 for a
  // wait of -1 or 1000, but 100 for a wait of 100.
  return static_cast<int>(std::min<long long>(until, wait_ms < 0 ? INT_MAX : wait_ms));
}

void Server::accept_clients() {
  for (int k = 0; k < kAcceptsPerService; ++k) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Kept at once, since later calls may change errno.
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
      if (error == ECONNABORTED) continue;  // that one went away while it waited
      return accept_failed(error, clock_());
    }
    if (backoff_.succeeded()) log_.done(server_name());  // how many tries failed, if more than the one told
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each packet waits for its answer
    const Peer p = peer_of(peer);
    if (client_ >= 0)
      refuse(fd, p.host, p.port, clock_());
    else
      attach(fd, p.name());
  }
}

// The pause matters because a connection still queued keeps the listening socket readable, and
// `service` would spin on it.
void Server::accept_failed(int error, Instant now) {
  accept_again_ = now + backoff_.failed();
  log_.note(server_name(), "cannot accept",
            std::string("cannot accept a connection (") + std::strerror(error) +
                "): trying again in 100 ms, then less and less often, up to once a second");
}

std::string Server::server_name() const {
  return "debugger server on " + options_.address + ":" + std::to_string(port_);
}

// Session, reader and output start afresh, so neither a half-received packet nor the old
// acknowledgement mode reaches the new client, and a - from it cannot bring back a former client's
// reply.
void Server::attach(int fd, const std::string& peer) {
  client_ = fd;
  peer_ = "debugger " + peer;
  session_ = std::make_unique<Session>(target_);
  reader_ = PacketReader(kMaxPacket);
  out_.clear();
  last_packet_.clear();
  target_.halt(kSigTrap);
  char at[64];
  std::snprintf(at, sizeof at, ", %.6f s", board_.seconds());
  log_.note(peer_, "attached", "attached; the board is halted at " + board_.describe(board_.cpu().pc()) + at);
}

// A second client: held until it has its answer (its first packet answered with the
// reason), at most kRefusedTimeout; past kMaxRefused of them, answered and closed at once.
void Server::refuse(int fd, const std::string& host, unsigned port, Instant now) {
  // Named without the port, which differs from try to try, so that repeated attempts from one host
  // are logged under one name.
  const std::string name = "second debugger from " + host;
  if (std::find(refusing_.begin(), refusing_.end(), name) == refusing_.end()) refusing_.push_back(name);
  log_.note(name, "refused", "refused (port " + std::to_string(port) + "): " + kBusy);
  if (refused_.size() < kMaxRefused) {
    refused_.push_back({fd, {}, now + kRefusedTimeout});
    return;
  }
  tell_busy(fd);
  char drop[4096];
  // What it sent already is read first: closed with bytes unread, the connection would be reset, the answer lost.
  (void)::recv(fd, drop, sizeof drop, MSG_DONTWAIT);
  ::close(fd);
}

// Returns false when the connection is finished; the caller closes it and removes the entry.
bool Server::serve_refused(Refused& r, Instant now) {
  char buf[4096];
  const ssize_t n = ::recv(r.fd, buf, sizeof buf, 0);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (n == 0) {  // it closed its end (or went away)
    if (!r.answered) tell_busy(r.fd);
    return false;
  }
  if (r.answered) return true;  // what it sends after the answer is dropped, until it closes
  r.seen.append(buf, static_cast<std::size_t>(n));
  const std::size_t hash = r.seen.find('#');
  // A packet is whole with two checksum digits after the #: "$g#67" has it at 2 and 5 bytes in
  // all. The size limit answers a client that never sends one.
  if ((hash != std::string::npos && r.seen.size() >= hash + 3) || r.seen.size() >= kMaxPacket) answer_refused(r, now);
  return true;
}

void Server::answer_refused(Refused& r, Instant now) {
  tell_busy(r.fd);
  r.answered = true;
  r.seen.clear();
  // Only ever brings the deadline forward, leaving the client a moment to read the answer and
  // close first.
  r.close_at = std::min(r.close_at, now + kRefusedLinger);
}

void Server::read_client() {
  char buf[8192];
  const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return drop_client("disconnected");
  if (n < 0) return;
  for (const Incoming& in : reader_.feed({buf, static_cast<std::size_t>(n)})) {
    serve(in);
    // The packet just served may have ended the connection; those after it have nobody to answer.
    if (client_ < 0) return;
  }
}

void Server::serve(const Incoming& in) {
  // Taken before the packet is handled, so the one that switches acknowledgements off is still
  // acknowledged itself.
  const bool ack = !session_->no_ack();
  switch (in.kind) {
    case Incoming::Ack: return;
    case Incoming::Nack: out_ += last_packet_; return flush();
    case Incoming::Interrupt:
      // On a halted board an interrupt gets no answer, as the client is not waiting for a stop.
      if (target_.resumed()) send(session_->stop_reply(target_.halt(kSigInt)));
      return;
    case Incoming::BadChecksum:
      if (ack) {
        out_ += "-";
        return flush();
      }
      return send({"E.bad checksum"});
    case Incoming::TooLong:
      // Acknowledged although dropped: a - would make the client send the same oversized packet
      // again.
      if (ack) out_ += "+";
      return send({"E.packet longer than " + std::to_string(kMaxPacket) + " bytes"});
    case Incoming::Packet: break;
  }
  if (ack) out_ += "+";
  const Session::Reply r = session_->handle(in.payload);
  send(r.payloads);
  if (r.kill) {
    // Set before the drop, whose log line depends on it.
    kill_ = true;
    return drop_client("ended the run (kill)");
  }
  if (r.detach) drop_client("detached");
}

// An empty list still flushes, which sends a + queued on its own.
void Server::send(const std::vector<std::string>& payloads) {
  for (const std::string& p : payloads) {
    last_packet_ = frame(p);
    out_ += last_packet_;
  }
  flush();
}

void Server::flush() {
  while (!out_.empty()) {
    const ssize_t n = ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    // The socket is full for now: the rest stays in out_ and goes out when poll reports room.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    return drop_client("went away");
  }
  if (out_.size() > kMaxPending) drop_client("does not read its replies");
}

void Server::drop_client(const char* why) {
  // Makes a second call harmless, for instance when sending the last reply has already dropped the
  // client.
  if (client_ < 0) return;
  // What is still to be sent (a detach's OK) goes out before the connection closes.
  if (!out_.empty()) ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(client_);
  client_ = -1;
  out_.clear();
  // A breakpoint left behind would stop the board with no client to resume it.
  target_.clear_points();
  target_.halt(kSigTrap);  // the board runs on by itself now, unless the server holds it for the next debugger
  log_.note(peer_, "left",
            std::string(why) + "; the board " +
                (kill_           ? "stops"
                 : options_.wait ? "waits for the next one"
                                 : "runs on"));
  log_.done(peer_);
  for (const std::string& name : refusing_) log_.done(name);  // the refusals while it was attached, counted
  refusing_.clear();
}

void Server::run(Picos until, const std::function<bool()>& also) {
  if (!attached()) {
    board_.runner().run_until_instant(also, until);
    return target_.ran_alone();
  }
  if (!target_.resumed()) return;
  // No stop means that `until` or `also` ended the run: the board stays resumed, nothing is sent,
  // and the next call goes on.
  if (const auto stop = target_.run(until, also)) send(session_->stop_reply(*stop));
}

void Server::finish(int exit_status) {
  if (!attached()) return;
  // Only a client that resumed the board awaits a stop reply; a halted one just sees the
  // connection close.
  if (target_.resumed()) {
    Stop s;
    s.reason = Stop::Reason::Exited;
    s.exit_status = exit_status;
    send(session_->stop_reply(s));
  }
  drop_client("was told the run ended");
}

}  // namespace sim::gdb
