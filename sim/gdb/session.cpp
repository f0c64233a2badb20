/*
 * Turns one packet payload at a time into reply payloads and calls on the Target. Single-letter
 * packets are picked by a switch on the first character; longer names are then matched by prefix
 * or in full, and what matches nothing gets an empty reply. The helpers decode and check their
 * arguments before they change the target, so a malformed packet leaves the board as it was. A
 * packet that resumes the board returns no payload but sets resumed; stop_reply builds the answer
 * once the board stops. Between packets the session itself keeps just the no_ack_ flag.
 */
#include "sim/gdb/session.h"

#include <cstdio>

#include "sim/gdb/rsp.h"
#include "sim/gdb/target_description.h"

namespace sim::gdb {

namespace {

constexpr const char* kMalformed = "E01";
constexpr const char* kNoMemory = "E14";

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "A,B" as two hex numbers (an address and a length).
std::optional<std::pair<std::uint32_t, std::uint32_t>> address_length(std::string_view text) {
  // Splits at the first comma and needs both halves to parse, so "8000,10" gives 0x8000 and 16.
  // What the second number means is up to the caller: range stepping takes it as an end address,
  // breakpoints as a kind.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = parse_hex32(text.substr(0, comma)), n = parse_hex32(text.substr(comma + 1));
  if (!a || !n) return std::nullopt;
  return std::pair{*a, *n};
}

// An O packet: text for the client's console.
std::string console(std::string_view text) { return std::string("O").append(to_hex(text)); }

std::string hex(std::size_t v) {
  char b[20];
  std::snprintf(b, sizeof b, "%zx", v);
  return b;
}

// Two digits whatever the value: the mask drops the higher bits, so an exit status of 256 is sent
// as 00.
std::string hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02x", v & 0xff);
  return b;
}

}  // namespace

Session::Reply Session::handle(std::string_view p) {
  Reply r;
  // Returns a copy of r as it stands, so flags such as detach and kill must be set before the call
  // or they are lost.
  auto reply = [&r](std::string s) {
    r.payloads.push_back(std::move(s));
    return r;
  };
  if (p.empty()) return reply("");
  const std::string_view args = p.substr(1);
  switch (p[0]) {
    case '?': return reply(stop_packet(target_.stopped()));
    case 'g': return reply(p.size() == 1 ? read_registers() : kMalformed);
    case 'G': return reply(write_registers(args));
    case 'p': return reply(read_register(args));
    case 'P': return reply(write_register(args));
    case 'm': return reply(read_memory(args));
    case 'M': return reply(write_memory(args, false));
    case 'X': return reply(write_memory(args, true));
    case 'Z': return reply(point(args, true));
    case 'z': return reply(point(args, false));
    case 'c':
    case 's':
    case 'C':
    case 'S': return resume(p);
    case 'H': return reply("OK");  // one thread: whichever it names
    case 'T': return reply(args == "1" || args == "01" || args == "-1" ? "OK" : kMalformed);
    case 'D': r.detach = true; return reply("OK");
    case 'k': r.kill = true; return r;
    default: break;
  }
  if (starts(p, "qSupported"))
    return reply("PacketSize=" + hex(kMaxPacket) +
                 ";qXfer:features:read+;swbreak+;hwbreak+;QStartNoAckMode+;vContSupported+" +
                 (target_.reversible() ? ";ReverseStep+;ReverseContinue+" : ""));
  if (p == "QStartNoAckMode") {
    // no_ack() is true from here on, although the OK to this packet still belongs to the
    // acknowledged exchange.
    no_ack_ = true;
    return reply("OK");
  }
  if (starts(p, "qXfer:features:read:")) return reply(features(p.substr(20)));
  if (p == "qAttached" || starts(p, "qAttached:")) return reply("1");
  if (p == "qC") return reply("QC1");
  if (p == "qfThreadInfo") return reply("m1");
  if (p == "qsThreadInfo") return reply("l");
  if (p == "qSymbol::") return reply("OK");
  if (starts(p, "qRcmd,")) return monitor(p.substr(6));
  if (p == "vCont?") return reply("vCont;c;C;s;S;r");
  if (starts(p, "vCont;")) return resume(p);
  // Without a history these fall through to the empty reply, in step with qSupported, which then
  // leaves out the reverse features.
  if ((p == "bs" || p == "bc") && target_.reversible()) {
    Resume how;
    how.kind = p == "bs" ? Resume::ReverseStep : Resume::ReverseContinue;
    target_.resume(how);
    r.resumed = true;
    return r;
  }
  if (starts(p, "vKill")) {
    r.kill = true;
    return reply("OK");
  }
  return reply("");  // vMustReplyEmpty and everything not supported
}

// The registers come from the target as it is now, not from the Stop, so call this while the board
// still stands at that stop. 0d and 0f are 13 and 15 in hex: sending SP and PC along spares the
// client a register read. A plain trap starts "T05thread:1;".
std::string Session::stop_packet(const Stop& s) const {
  if (s.reason == Stop::Reason::Exited) return std::string("W").append(hex2(static_cast<unsigned>(s.exit_status)));
  std::string t = std::string("T").append(hex2(static_cast<unsigned>(s.signal))).append("thread:1;");
  switch (s.reason) {
    case Stop::Reason::SoftwareBreakpoint: t += "swbreak:;"; break;
    case Stop::Reason::HardwareBreakpoint: t += "hwbreak:;"; break;
    case Stop::Reason::HistoryBegin: t += "replaylog:begin;"; break;
    case Stop::Reason::Watch: {
      const char* key = s.watch == WatchKind::Write ? "watch" : s.watch == WatchKind::Read ? "rwatch" : "awatch";
      t += std::string(key) + ":" + hex(s.address) + ";";
      break;
    }
    default: break;
  }
  return t + "0d:" + le_hex32(target_.reg(13)) + ";0f:" + le_hex32(target_.reg(15)) + ";";
}

std::vector<std::string> Session::stop_reply(const Stop& stop) const {
  std::vector<std::string> out;
  // The text goes ahead because the stop reply ends the client's wait for the resumed board.
  if (!stop.message.empty()) out.push_back(console(stop.message + "\n"));
  out.push_back(stop_packet(stop));
  return out;
}

// Gives 17 * 8 = 136 digits, with the CPSR right after the PC although single-register packets
// number it 25. write_registers expects the same layout.
std::string Session::read_registers() const {
  std::string out;
  for (int n = 0; n < 16; ++n) out += le_hex32(target_.reg(n));
  return out + le_hex32(target_.reg(Target::kCpsr));
}

std::string Session::write_registers(std::string_view hex) {
  if (hex.size() != 17 * 8) return kMalformed;
  std::uint32_t v[17];
  // Decodes the whole packet before the first set_reg, so a bad digit in the last register cannot
  // leave the earlier ones changed.
  for (std::size_t i = 0; i < 17; ++i) {
    const auto x = from_le_hex32(hex.substr(8 * i, 8));
    if (!x) return kMalformed;
    v[i] = *x;
  }
  // The CPSR first: it chooses the bank the others belong to; the PC last, in its state.
  target_.set_reg(Target::kCpsr, v[16]);
  for (int n = 0; n < 16; ++n) target_.set_reg(n, v[n]);
  return "OK";
}

std::string Session::read_register(std::string_view args) const {
  const auto n = parse_hex32(args);
  // The client's number is mapped first: p19 is 25, the CPSR, while p10 is 16, which names no
  // register and gets E01.
  const auto reg = n ? target_register(*n) : std::nullopt;
  return reg ? le_hex32(target_.reg(*reg)) : kMalformed;
}

std::string Session::write_register(std::string_view args) {
  const std::size_t eq = args.find('=');
  // Must precede the substr calls: npos + 1 wraps to 0 and would take the whole text as the value.
  if (eq == std::string_view::npos) return kMalformed;
  const auto n = parse_hex32(args.substr(0, eq));
  const auto reg = n ? target_register(*n) : std::nullopt;
  const auto v = from_le_hex32(args.substr(eq + 1));
  if (!reg || !v) return kMalformed;
  target_.set_reg(*reg, *v);
  return "OK";
}

std::string Session::read_memory(std::string_view args) {
  const auto al = address_length(args);
  if (!al) return kMalformed;
  // A byte becomes two digits, so 0x2000 bytes fill the 0x4000 of a packet. A longer request gets
  // a shorter answer, not an error.
  std::string bytes(std::min<std::size_t>(al->second, kMaxPacket / 2), '\0');
  const std::size_t got = target_.read_memory(al->first, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  // A read that stops part way still returns the bytes it got; the error is for one that got none
  // of those asked for.
  if (got == 0 && !bytes.empty()) return kNoMemory;
  return to_hex(std::string_view(bytes).substr(0, got));
}

std::string Session::write_memory(std::string_view args, bool binary) {
  // The first colon ends the header; binary data may hold further colons of its own.
  const std::size_t colon = args.find(':');
  if (colon == std::string_view::npos) return kMalformed;
  const auto al = address_length(args.substr(0, colon));
  const auto data = binary ? unescape(args.substr(colon + 1)) : from_hex(args.substr(colon + 1));
  // The length counts decoded bytes, so an escaped byte in an X packet counts once.
  if (!al || !data || data->size() != al->second) return kMalformed;
  if (data->empty()) return "OK";  // a probe: X is supported
  return target_.write_memory(al->first, {reinterpret_cast<const std::uint8_t*>(data->data()), data->size()})
             ? "OK"
             : kNoMemory;
}

// Z/z type,address,kind (conditions after a ';' are not evaluated here: GDB keeps them).
std::string Session::point(std::string_view args, bool on) {
  const std::size_t semi = args.find(';');
  args = args.substr(0, semi);
  if (args.size() < 2 || args[1] != ',') return kMalformed;
  if (args[0] < '0' || args[0] > '4') return "";  // a kind of point this target has not
  // For "0,8000,2" this parses "8000,2". The second number is an instruction kind for breakpoints,
  // checked but not handed on, and a byte count for watchpoints.
  const auto al = address_length(args.substr(2));
  if (!al) return kMalformed;
  bool ok = false;
  switch (args[0]) {
    case '0':
    case '1':
      if (al->second != 2 && al->second != 3 && al->second != 4) return kMalformed;  // Thumb, Thumb-2, ARM
      ok = target_.set_breakpoint(al->first, args[0] == '1', on);
      break;
    default: {
      const WatchKind kind = args[0] == '2' ? WatchKind::Write : args[0] == '3' ? WatchKind::Read : WatchKind::Access;
      ok = target_.set_watchpoint(al->first, al->second, kind, on);
      break;
    }
  }
  return ok ? "OK" : kMalformed;
}

// target.xml:offset,length
std::string Session::features(std::string_view args) const {
  constexpr std::string_view kAnnex = "target.xml:";
  if (!starts(args, kAnnex)) return "E00";
  const auto al = address_length(args.substr(kAnnex.size()));
  if (!al) return kMalformed;
  const std::string_view xml = target_xml();
  // Also keeps the substr below from throwing on an offset past the end.
  if (al->first >= xml.size()) return "l";
  const std::string_view part = xml.substr(al->first, al->second);
  // l marks the last piece, m says more follows. For a text of 1000 bytes read 400 at a time,
  // offsets 0 and 400 answer m, and offset 800 answers l with the remaining 200.
  return std::string(al->first + part.size() >= xml.size() ? "l" : "m").append(part);
}

// c[addr], s[addr], Csig[;addr], Ssig[;addr], vCont;action[:thread]...
Session::Reply Session::resume(std::string_view p) {
  Reply r;
  Resume how;
  std::string_view addr;
  if (starts(p, "vCont;")) {
    // The first action names what the one thread does; the rest are for threads it has not.
    std::string_view action = p.substr(6);
    // Leaves the bare action: "vCont;s:1;c" becomes "s:1", then "s".
    action = action.substr(0, action.find(';'));
    action = action.substr(0, action.find(':'));
    if (action == "c" || (action.size() == 3 && action[0] == 'C')) {
      how.kind = Resume::Continue;
    } else if (action == "s" || (action.size() == 3 && action[0] == 'S')) {
      how.kind = Resume::Step;
    } else if (action.size() > 1 && action[0] == 'r') {
      const auto range = address_length(action.substr(1));
      if (!range) return {{kMalformed}};
      // Here the pair is begin and end, not a length: "r8000,8010" steps while the PC is in
      // [0x8000, 0x8010).
      how = {Resume::Range, range->first, range->second};
    } else {
      return {{kMalformed}};
    }
  } else {
    how.kind = p[0] == 'c' || p[0] == 'C' ? Resume::Continue : Resume::Step;
    addr = p.substr(1);
    if (p[0] == 'C' || p[0] == 'S') {
      const std::size_t semi = addr.find(';');
      // The signal must be valid hex but is then dropped, as Resume has no place for it;
      // "C05;8000" goes on at 0x8000.
      if (!parse_hex32(addr.substr(0, semi))) return {{kMalformed}};
      addr = semi == std::string_view::npos ? std::string_view{} : addr.substr(semi + 1);
    }
  }
  if (!addr.empty()) {
    const auto pc = parse_hex32(addr);
    if (!pc) return {{kMalformed}};
    // The PC has to be set before resume, or the board would go on from the old one.
    target_.set_reg(15, *pc);
  }
  target_.resume(how);
  r.resumed = true;
  return r;
}

Session::Reply Session::monitor(std::string_view hex) {
  const auto command = from_hex(hex);
  if (!command) return {{kMalformed}};
  std::string out = target_.monitor(*command);
  if (!out.empty() && out.back() != '\n') out += '\n';
  Reply r;
  // The console output in pieces that fit a packet, then the end of the command.
  for (std::size_t at = 0; at < out.size(); at += kMaxPacket / 4)
    r.payloads.push_back(console(std::string_view(out).substr(at, kMaxPacket / 4)));
  r.payloads.push_back("OK");
  return r;
}

}  // namespace sim::gdb
