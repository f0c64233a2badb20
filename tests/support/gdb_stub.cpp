#include "tests/support/gdb_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

namespace {

// GDB's registers of an ARM without a target description: r0..r15, f0..f7 (12 bytes
// each), fps, cpsr.
constexpr int kCpsr = 25, kFirstFpa = 16, kFps = 24;

std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  std::string out;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}
std::string hex_word(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  return hex_bytes(b, 4);
}
std::vector<std::uint8_t> from_hex(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}
std::uint32_t word_of(const std::vector<std::uint8_t>& b) {
  return b.size() < 4 ? 0 : b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

GdbStub::GdbStub(sim::Board& board) : board_(board) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("gdb stub: cannot listen on 127.0.0.1");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

GdbStub::~GdbStub() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void GdbStub::serve() {
  const int c = ::accept(listener_, nullptr, nullptr);
  if (c < 0) return;
  std::string in;
  char buf[65536];
  bool done = false;
  while (!done) {
    const std::size_t start = in.find('$'), hash = start == std::string::npos ? start : in.find('#', start);
    if (hash == std::string::npos || in.size() < hash + 3) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    const std::string packet = in.substr(start + 1, hash - start - 1);
    in.erase(0, hash + 3);
    const std::string reply = "+$" + [&] {
      std::string r = answer(packet);
      unsigned sum = 0;
      for (unsigned char ch : r) sum += ch;
      char cs[4];
      std::snprintf(cs, sizeof cs, "#%02x", sum & 0xff);
      return r + cs;
    }();
    if (::send(c, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    done = packet[0] == 'D' || packet[0] == 'k';
  }
  ::close(c);
}

std::string GdbStub::answer(const std::string& p) {
  sim::Cpu& cpu = board_.cpu();
  auto get = [&](int n) -> std::string {
    if (n < 16) return hex_word(cpu.reg(n));
    if (n == kCpsr) return hex_word(cpu.cpsr());
    return std::string(n < kFps ? 24 : 8, '0');
  };
  auto set = [&](int n, std::uint32_t v) {
    if (n < 15) cpu.set_reg(n, v);
    if (n == 15) cpu.set_pc(v);
    if (n == kCpsr) cpu.set_cpsr(v);
  };
  switch (p.empty() ? ' ' : p[0]) {
    case 'q':
      if (p.rfind("qSupported", 0) == 0) return "PacketSize=20000";
      if (p == "qAttached") return "1";
      return "";
    case '?': return "S05";
    case 'g': {
      std::string out;
      for (int n = 0; n <= kCpsr; ++n) out += get(n);
      return out;
    }
    case 'G': {
      const std::string regs = p.substr(1);
      std::size_t at = 0;
      for (int n = 0; n <= kCpsr; ++n) {
        const std::size_t len = n >= kFirstFpa && n < kFps ? 24 : 8;
        set(n, word_of(from_hex(regs.substr(at, 8))));
        at += len;
      }
      return "OK";
    }
    case 'p': return get(std::stoi(p.substr(1), nullptr, 16));
    case 'P': {
      const std::size_t eq = p.find('=');
      set(std::stoi(p.substr(1, eq - 1), nullptr, 16), word_of(from_hex(p.substr(eq + 1))));
      return "OK";
    }
    case 'm': {
      const std::size_t comma = p.find(',');
      const std::uint32_t addr = static_cast<std::uint32_t>(std::stoul(p.substr(1, comma - 1), nullptr, 16));
      const std::size_t n = std::stoul(p.substr(comma + 1), nullptr, 16);
      std::vector<std::uint8_t> bytes(n);
      // A word-aligned word is read as one access, as a probe reads a device register.
      if (n == 4 && addr % 4 == 0) {
        const std::uint32_t v = board_.read32(addr);
        for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
      } else {
        for (std::size_t i = 0; i < n; ++i) bytes[i] = board_.read8(addr + static_cast<std::uint32_t>(i));
      }
      return hex_bytes(bytes.data(), n);
    }
    case 'M':
    case 'X': {
      const std::size_t comma = p.find(','), colon = p.find(':');
      const std::uint32_t addr = static_cast<std::uint32_t>(std::stoul(p.substr(1, comma - 1), nullptr, 16));
      std::vector<std::uint8_t> bytes;
      if (p[0] == 'M') {
        bytes = from_hex(p.substr(colon + 1));
      } else {
        for (std::size_t i = colon + 1; i < p.size(); ++i)
          bytes.push_back(p[i] == '}' ? static_cast<std::uint8_t>(p[++i] ^ 0x20) : static_cast<std::uint8_t>(p[i]));
      }
      board_.write_bytes(addr, bytes);
      return "OK";
    }
    case 'c':
    case 's': return "S05";
    case 'D': return "OK";
    default: return "";
  }
}

}  // namespace test
