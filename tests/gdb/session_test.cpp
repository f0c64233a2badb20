// The protocol session against a target that records what it is asked: the replies to
// well-formed packets, to a table of malformed ones, and the monitor commands' parsing.
#include "sim/gdb/session.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sim/gdb/monitor_commands.h"
#include "sim/gdb/rsp.h"

namespace {

using sim::gdb::Resume;
using sim::gdb::Session;
using sim::gdb::Stop;
using sim::gdb::WatchKind;

// Stands in for the board behind the session. Changes to registers and breakpoints go into calls,
// the last resume into resumed, so a test can check what the session asked for besides what it
// replied. Nothing runs.
class FakeTarget : public sim::gdb::Target {
 public:
  // r0 to r15, then the CPSR at index 16, which GDB asks for as register 25.
  std::uint32_t regs[17] = {};
  // An address without an entry is not mapped: reads stop there and writes fail.
  std::map<std::uint32_t, std::uint8_t> memory;  // what exists
  std::vector<std::string> calls;
  // Empty until resume() is called; a test that loops over packets must reset it, or an earlier
  // one would answer for the next.
  std::optional<Resume> resumed;
  bool history = false;

  std::uint32_t reg(int n) const override { return regs[n]; }
  void set_reg(int n, std::uint32_t v) override {
    regs[n] = v;
    calls.push_back("reg " + std::to_string(n));
  }
  // Returns how many bytes were read before the first missing address. With 0x100 to 0x103
  // present, 8 bytes from 0x102 give 2.
  std::size_t read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto it = memory.find(address + static_cast<std::uint32_t>(i));
      if (it == memory.end()) return i;
      out[i] = it->second;
    }
    return out.size();
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    // Every address is checked before the first byte is stored, so a refused write changes
    // nothing.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (!memory.count(address + static_cast<std::uint32_t>(i))) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[address + static_cast<std::uint32_t>(i)] = bytes[i];
    return true;
  }
  bool set_breakpoint(std::uint32_t address, bool hardware, bool on) override {
    // Addresses are recorded in decimal: 0x0c100010 appears as 202375184.
    calls.push_back(std::string(on ? "break " : "unbreak ") + (hardware ? "hw " : "") + std::to_string(address));
    return true;
  }
  bool set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) override {
    // The kind is recorded as its enum value, and the call is noted even when a zero length makes
    // it fail.
    calls.push_back(std::string(on ? "watch " : "unwatch ") + std::to_string(static_cast<int>(kind)) + " " +
                    std::to_string(address) + "," + std::to_string(length));
    return length > 0;
  }
  void resume(const Resume& how) override { resumed = how; }
  // A default Stop, which the session tells as signal 5 with no further reason.
  Stop stopped() const override { return {}; }
  std::string monitor(std::string_view command) override { return "ran " + std::string(command); }
  bool reversible() const override { return history; }
};

class SessionTest : public ::testing::Test {
 protected:
  // Joins the payloads with "|". No payload and one empty payload both give "", so tests where
  // that difference matters look at handle()'s result itself.
  std::string reply(const std::string& packet) {
    const auto r = session.handle(packet);
    std::string all;
    for (const auto& p : r.payloads) all += (all.empty() ? "" : "|") + p;
    return all;
  }
  FakeTarget target;
  // Declared after target, because members are built in order and the session takes the target in
  // its constructor.
  Session session{target};
};

TEST_F(SessionTest, AnswersWhatGdbAsksOfABareMetalArmTarget) {
  target.regs[15] = 0x0c100010;
  target.regs[16] = 0x600000d3;
  // The low byte of the address is the value, so the four bytes read 00 01 02 03.
  for (std::uint32_t a = 0x100; a < 0x104; ++a) target.memory[a] = static_cast<std::uint8_t>(a);
  EXPECT_NE(reply("qSupported:multiprocess+;swbreak+;xmlRegisters=arm").find("qXfer:features:read+"),
            std::string::npos);
  // Register numbers are hexadecimal, 0d for r13 and 0f for r15, and values go low byte first:
  // 0x0c100010 is sent as 1000100c.
  EXPECT_EQ(reply("?"), "T05thread:1;0d:00000000;0f:1000100c;");
  const std::string g = reply("g");
  // Seventeen registers of eight digits each; the PC and the CPSR are the last sixteen digits.
  ASSERT_EQ(g.size(), 17u * 8);
  EXPECT_EQ(g.substr(15 * 8), "1000100cd3000060");
  EXPECT_EQ(reply("p19"), "d3000060") << "the CPSR is register 25";
  EXPECT_EQ(reply("pf"), "1000100c");
  EXPECT_EQ(reply("P3=78563412"), "OK");
  EXPECT_EQ(target.regs[3], 0x12345678u);
  EXPECT_EQ(reply("m100,4"), "00010203");
  EXPECT_EQ(reply("m102,8"), "0203") << "up to where the memory ends";
  EXPECT_EQ(reply("M101,2:aabb"), "OK");
  // "}]" is one escaped byte: 0x5d with bit 0x20 flipped is 0x7d, the brace itself. The length
  // counts bytes after unescaping.
  EXPECT_EQ(reply("X100,3:}]"), "E01") << "three bytes said, one given";
  EXPECT_EQ(reply("X100,2:}]\x01"), "OK");
  EXPECT_EQ(target.memory[0x100], 0x7d);
  EXPECT_EQ(target.memory[0x101], 0x01);
  EXPECT_EQ(reply("X100,0:"), "OK") << "GDB's probe for X";
  EXPECT_EQ(reply("Z0,c100010,4"), "OK");
  EXPECT_EQ(reply("Z1,c100012,2"), "OK");
  EXPECT_EQ(reply("z0,c100010,4"), "OK");
  EXPECT_EQ(reply("Z2,c10ea2d,1"), "OK");
  EXPECT_EQ(reply("Z4,c10ea2c,4;X1,0"), "OK") << "a condition is GDB's to keep";
  // The exact list also fixes the order. Z2 arrives as kind 0 and Z4 as kind 2, and the condition
  // after the semicolon leaves no trace.
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"reg 3", "break 202375184", "break hw 202375186", "unbreak 202375184",
                                      "watch 0 202435117,1", "watch 2 202435116,4"}));
  EXPECT_EQ(reply("qAttached"), "1");
  EXPECT_EQ(reply("qfThreadInfo"), "m1");
  EXPECT_EQ(reply("qsThreadInfo"), "l");
  EXPECT_EQ(reply("vCont?"), "vCont;c;C;s;S;r");
  // Both ways the text is hex: 72616e20 is "ran ", put there by the fake target. The output goes
  // in an O packet before the closing OK.
  EXPECT_EQ(reply("qRcmd,7374617475730a"), "O72616e207374617475730a|OK") << "\"ran status\\n\" and the end";
  const std::string xml = reply("qXfer:features:read:target.xml:0,3fff");
  EXPECT_EQ(xml[0], 'l');
  EXPECT_NE(xml.find("org.gnu.gdb.arm.core"), std::string::npos);
  // Ten is hexadecimal, so 16 bytes are asked for; the leading m or l says whether more follows.
  EXPECT_EQ(reply("qXfer:features:read:target.xml:0,10")[0], 'm') << "a first part, more to come";
}

TEST_F(SessionTest, ResumesAsTheClientAsks) {
  struct Case {
    const char* packet;
    Resume::Kind kind;
    std::uint32_t begin, end;
  } const cases[] = {
      {"c", Resume::Continue, 0, 0},
      {"s", Resume::Step, 0, 0},
      {"C05", Resume::Continue, 0, 0},
      {"vCont;c", Resume::Continue, 0, 0},
      {"vCont;s:1;c", Resume::Step, 0, 0},
      {"vCont;S05:1", Resume::Step, 0, 0},
      {"vCont;rc100010,c100020:1", Resume::Range, 0x0c100010, 0x0c100020},
  };
  for (const Case& c : cases) {
    // Without this the resume of the packet before would satisfy the checks below.
    target.resumed.reset();
    const auto r = session.handle(c.packet);
    EXPECT_TRUE(r.resumed) << c.packet;
    EXPECT_TRUE(r.payloads.empty()) << c.packet << ": the stop is the reply";
    // Stops the test here, as the lines below read through the optional.
    ASSERT_TRUE(target.resumed) << c.packet;
    EXPECT_EQ(target.resumed->kind, c.kind) << c.packet;
    EXPECT_EQ(target.resumed->begin, c.begin) << c.packet;
    EXPECT_EQ(target.resumed->end, c.end) << c.packet;
  }
  // The address is hexadecimal without a prefix and is written to the PC.
  session.handle("c0c100100");
  EXPECT_EQ(target.regs[15], 0x0c100100u) << "c with an address goes on from there";
}

// E01 stands for a packet that does not parse, E14 for a well-formed one whose memory the target
// does not have, and an empty reply for one that is not supported. No memory is set up here, so
// "m0,4" is well formed and still fails.
TEST_F(SessionTest, RefusesMalformedPacketsAndLeavesUnknownOnesUnsupported) {
  struct Case {
    const char* packet;
    const char* reply;
  } const cases[] = {
      {"m100", "E01"},
      {"m100,", "E01"},
      {"mzz,4", "E01"},
      {"m100,4,", "E01"},
      {"m123456789,4", "E01"},
      {"m0,4", "E14"},
      {"M100,2:aa", "E01"},
      {"M100,1:zz", "E01"},
      {"M100", "E01"},
      {"M0,1:00", "E14"},
      {"X100,1:}", "E01"},
      {"X100,2", "E01"},
      {"G00", "E01"},
      {"p", "E01"},
      {"p11", "E01"},
      {"P3", "E01"},
      {"P3=1234", "E01"},
      {"Pzz=00000000", "E01"},
      {"Z0,100", "E01"},
      {"Z0,100,1", "E01"},
      {"Z", "E01"},
      {"Z9,100,4", ""},
      {"vCont;x", "E01"},
      {"vCont;rzz,4", "E01"},
      {"Cxyz", "E01"},
      {"cnothex", "E01"},
      {"qRcmd,abc", "E01"},
      {"qXfer:features:read:other.xml:0,10", "E00"},
      {"qXfer:features:read:target.xml:0", "E01"},
      {"vFile:open:6a7573742070726f62696e67,0,1c0", ""},
      {"bogus", ""},
      {"vMustReplyEmpty", ""},
      {"", ""},
      {"T2", "E01"},
  };
  for (const Case& c : cases) EXPECT_EQ(reply(c.packet), c.reply) << c.packet;
  EXPECT_FALSE(target.resumed) << "nothing malformed resumes the board";
  // Packets such as "Z0,100,1" and "P3=1234" are turned down before the target hears of them: the
  // fake would have recorded the call.
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(SessionTest, DetachAndKillEndTheConversation) {
  // handle() only reports detach and kill in its result; acting on them is the caller's part, and
  // the session still answers the packets after them here.
  auto d = session.handle("D");
  EXPECT_TRUE(d.detach);
  EXPECT_EQ(d.payloads, std::vector<std::string>{"OK"});
  auto k = session.handle("k");
  EXPECT_TRUE(k.kill);
  EXPECT_TRUE(k.payloads.empty());
  EXPECT_FALSE(session.no_ack());
  EXPECT_EQ(reply("QStartNoAckMode"), "OK");
  EXPECT_TRUE(session.no_ack());
}

TEST_F(SessionTest, GoesBackwardsOnlyWithAHistory) {
  // The same session serves both rounds, so it has to ask the target anew and not keep the first
  // answer.
  for (bool history : {false, true}) {
    SCOPED_TRACE(history ? "a history" : "none");
    target.history = history;
    EXPECT_EQ(reply("qSupported:swbreak+").find(";ReverseStep+;ReverseContinue+") != std::string::npos, history);
    for (const auto& [packet, kind] :
         {std::pair{"bs", Resume::ReverseStep}, std::pair{"bc", Resume::ReverseContinue}}) {
      target.resumed.reset();
      const auto r = session.handle(packet);
      EXPECT_EQ(r.resumed, history) << packet;
      EXPECT_EQ(target.resumed.has_value(), history) << packet;
      if (history) {
        EXPECT_EQ(target.resumed->kind, kind) << packet;
      } else {
        // One empty payload is an empty packet that gets sent; an empty list would mean no reply
        // at all.
        EXPECT_EQ(r.payloads, std::vector<std::string>{""}) << packet << ": not supported";
      }
    }
  }
  Stop begin;
  begin.reason = Stop::Reason::HistoryBegin;
  EXPECT_EQ(session.stop_reply(begin).back().substr(0, 31), "T05thread:1;replaylog:begin;0d:");
}

TEST_F(SessionTest, TellsStopsWithTheirReasonAndMessage) {
  Stop watch;
  watch.reason = Stop::Reason::Watch;
  watch.watch = WatchKind::Read;
  watch.address = 0x0c10ea2d;
  // The address is written without leading zeros, and the reason stands before the registers.
  EXPECT_EQ(session.stop_reply(watch).back().substr(0, 30), "T05thread:1;rwatch:c10ea2d;0d:");
  Stop fault;
  fault.signal = sim::gdb::kSigSegv;
  fault.message = "data abort";
  const auto packets = session.stop_reply(fault);
  ASSERT_EQ(packets.size(), 2u);
  // The message goes first, as console output with a newline added; the stop itself has to be
  // last, since it ends the client's wait.
  EXPECT_EQ(packets[0], "O" + sim::gdb::to_hex("data abort\n"));
  EXPECT_EQ(packets[1].substr(0, 12), "T0bthread:1;");
  // An exit is a single W packet with the status in two hexadecimal digits, with no thread or
  // registers.
  Stop exited;
  exited.reason = Stop::Reason::Exited;
  exited.exit_status = 3;
  EXPECT_EQ(session.stop_reply(exited), std::vector<std::string>{"W03"});
}

TEST(MonitorCommands, ParseWhatTheUserTypesAndSayWhatIsWrong) {
  using sim::gdb::MonitorCommand;
  // Rows without a time expect 150 ms, even for commands that press nothing. A file name takes the
  // rest of the line, so the blank inside "/tmp/a b.snap" stays while those around it go. Left is
  // button 0, right is 1.
  struct Good {
    const char* line;
    MonitorCommand::Kind kind;
    int number;
    std::uint64_t length_ms;
    const char* file = "";
    const char* name = "";
  } const good[] = {
      {"", MonitorCommand::Help, 0, 150},
      {"help", MonitorCommand::Help, 0, 150},
      {"reset", MonitorCommand::Reset, 0, 150},
      {"  status ", MonitorCommand::Status, 0, 150},
      {"time", MonitorCommand::Time, 0, 150},
      {"key 0", MonitorCommand::Key, 0, 150},
      {"key 15 400", MonitorCommand::Key, 15, 400},
      {"button left", MonitorCommand::Button, 0, 150},
      {"button\tright 20", MonitorCommand::Button, 1, 20},
      {"save menu.snap", MonitorCommand::Save, 0, 150, "menu.snap"},
      {"restore  /tmp/a b.snap\t", MonitorCommand::Restore, 0, 150, "/tmp/a b.snap"},
      {"reg ucon0", MonitorCommand::Reg, 0, 150, "", "ucon0"},
      {"regs  UART0 ", MonitorCommand::Regs, 0, 150, "", "UART0"},
  };
  for (const Good& g : good) {
    const auto parsed = sim::gdb::parse_monitor(g.line);
    // The message is evaluated only on failure, when the variant does hold the error text; on
    // success std::get would throw.
    ASSERT_TRUE(std::holds_alternative<MonitorCommand>(parsed)) << g.line << ": " << std::get<std::string>(parsed);
    const auto& c = std::get<MonitorCommand>(parsed);
    EXPECT_EQ(c.kind, g.kind) << g.line;
    EXPECT_EQ(c.number, g.number) << g.line;
    // Lengths are in picoseconds, 1 ms being 10^9 of them: 150 ms gives 150,000,000,000.
    EXPECT_EQ(c.length.count(), g.length_ms * 1'000'000'000ULL) << g.line;
    EXPECT_EQ(c.file, g.file) << g.line;
    EXPECT_EQ(c.name, g.name) << g.line;
  }
  // says is a part of the expected message, so its other wording may change. The twenty-digit key
  // number must be refused, not wrapped into the range 0 to 15.
  struct Bad {
    const char* line;
    const char* says;
  } const bad[] = {
      {"frobnicate", "no monitor command \"frobnicate\""},
      {"key", "a key number 0..15"},
      {"key 16", "no key \"16\""},
      {"key -1", "no key \"-1\""},
      {"key x", "no key \"x\""},
      {"key 1 2 3", "a key number"},
      {"key 1 0", "\"0\" is not a number of milliseconds"},
      {"key 1 10ms", "\"10ms\" is not a number"},
      {"button middle", "no button \"middle\""},
      {"button", "left|right"},
      {"reset now", "takes nothing after it"},
      {"help me", "takes nothing after it"},
      {"key 99999999999999999999", "no key"},
      {"save", "monitor save FILE: name the snapshot file"},
      {"restore  ", "monitor restore FILE: name the snapshot file"},
      {"reg", "monitor reg NAME: name one register"},
      {"regs UART0 IIS", "monitor regs DEVICE: name one device"},
  };
  for (const Bad& b : bad) {
    const auto parsed = sim::gdb::parse_monitor(b.line);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << b.line;
    EXPECT_NE(std::get<std::string>(parsed).find(b.says), std::string::npos)
        << b.line << ": " << std::get<std::string>(parsed);
  }
}

}  // namespace
