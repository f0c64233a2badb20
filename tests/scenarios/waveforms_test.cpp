// --vcd: the board's wires as a value change dump, read back by a small parser here and
// decoded by sigrok-cli's protocol decoders: UART0's lines give its text, the IIS lines
// the values --iis-out records, the L3 lines the codec's set-up from the firmware.
#include <gtest/gtest.h>

#include "tests/scenarios/run_command.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

using test::slurp;

// A one-bit dump: the signals by name, their first levels and every change in order.
struct Vcd {
  std::string timescale, error;
  std::map<std::string, std::string> code;  // name -> identifier
  std::set<std::string> scopes;
  std::uint64_t start = 0;
  std::map<std::string, bool> initial;  // identifier -> level
  struct Change {
    std::uint64_t at;
    std::string code;
    bool level;
  };
  std::vector<Change> changes;

  std::vector<Change> of(const std::string& name) const {
    std::vector<Change> out;
    for (const Change& c : changes)
      if (c.code == code.at(name)) out.push_back(c);
    return out;
  }
};

// Parses and checks what every reader relies on: the declarations, one-bit wires with
// names of their own, a first level for each, times that only grow, values of declared
// signals only, each a change.
Vcd parse_vcd(const std::string& text) {
  Vcd v;
  std::istringstream in(text);
  std::string word, scope;
  std::set<std::string> codes;
  std::map<std::string, bool> level;
  auto fail = [&](const std::string& e) {
    if (v.error.empty()) v.error = e;
  };
  while (in >> word && word != "$enddefinitions") {
    if (word == "$timescale") {
      std::string t;
      while (in >> t && t != "$end") v.timescale += (v.timescale.empty() ? "" : " ") + t;
    } else if (word == "$scope") {
      std::string kind, end;
      in >> kind >> scope >> end;
      v.scopes.insert(scope);
    } else if (word == "$var") {
      std::string type, width, id, name, end;
      in >> type >> width >> id >> name >> end;
      if (type != "wire" || width != "1" || end != "$end") fail("$var " + name + ": not a one-bit wire");
      if (!v.code.emplace(name, id).second || !codes.insert(id).second) fail(name + " declared twice");
    }
  }
  in >> word >> word;  // $end #START
  if (word.empty() || word[0] != '#') {
    fail("no start time");
    return v;
  }
  v.start = std::stoull(word.substr(1));
  std::uint64_t now = v.start;
  bool dumpvars = false;
  while (in >> word) {
    if (word == "$dumpvars") {
      dumpvars = true;
    } else if (word == "$end") {
      dumpvars = false;
    } else if (word[0] == '#') {
      const std::uint64_t t = std::stoull(word.substr(1));
      if (t <= now && !(t == v.start && v.changes.empty())) fail("time " + word + " not after " + std::to_string(now));
      now = t;
    } else if ((word[0] == '0' || word[0] == '1') && codes.count(word.substr(1))) {
      if (dumpvars)
        v.initial[word.substr(1)] = word[0] == '1';
      else if (level.at(word.substr(1)) == (word[0] == '1'))
        fail("a change of " + word.substr(1) + " at " + std::to_string(now) + " to the level it holds");
      else
        v.changes.push_back({now, word.substr(1), word[0] == '1'});
      level[word.substr(1)] = word[0] == '1';
    } else {
      fail("unexpected '" + word + "'");
    }
  }
  if (v.initial.size() != codes.size()) fail("not every signal has a first level");
  return v;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null").c_str()) == 0; }

class Waveforms : public test::CommandTest {
 protected:
  test::Result sim(const std::string& args) {
    return run(SIMULATOR, "--media " MEDIA_DIR " " + args + " " FIRMWARE_ELF);
  }
  void script(const std::string& text) { std::ofstream(path("run.script")) << text; }
  // sigrok-cli over the dump: what one decoder writes, its annotations (-A) or bytes (-B).
  std::string decode(const std::string& vcd, const std::string& decoder, const std::string& output,
                     unsigned downsample) {
    const test::Result r = run("sigrok-cli", "-I vcd:downsample=" + std::to_string(downsample) + " -i " + vcd + " -P " +
                                                 decoder + " " + output);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(Waveforms, BadSignalListsAreRefusedNamingTheTerm) {
  const struct {
    const char* args;
    const char* named;
  } cases[] = {
      {"--vcd x.vcd --vcd-signals TxD9", "TxD9"},
      {"--vcd x.vcd --vcd-signals iis,bogus", "bogus"},
      {"--vcd x.vcd --vcd-signals TxD0,,IISCLK", "''"},
      {"--vcd-signals TxD0", "--vcd"},
  };
  for (const auto& c : cases) {
    const test::Result r = sim(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
  const test::Result help = run(SIMULATOR, "--vcd-signals help");
  EXPECT_EQ(help.status, 0);
  for (const char* name : {"IRQ", "INT_TIMER0", "EINT1", "L3MODE", "nGCS1", "TxD0", "RxD0", "VLINE", "IISLRCK"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
}

// The boot and a few typed characters: UART0's lines carry its text at the baud rate
// the firmware set, the L3 lines the codec's set-up, and listening changes nothing.
TEST_F(Waveforms, BootGivesUart0sTextAndTheCodecsSetUp) {
  script("at 2s send \"hello\\r\"\nat 3s end\n");
  ASSERT_EQ(sim("--script " + path("run.script") + " --uart " + path("uart.txt") + " --status " + path("s.json") +
                " --vcd " + path("boot.vcd"))
                .status,
            0);
  const Vcd v = parse_vcd(slurp(path("boot.vcd")));
  ASSERT_EQ(v.error, "");
  EXPECT_EQ(v.timescale, "1 ps");
  for (const char* scope : {"cpu", "interrupts", "ports", "keypad", "leds", "l3", "memory", "uart0", "lcd"})
    EXPECT_TRUE(v.scopes.count(scope)) << scope;
  EXPECT_FALSE(v.scopes.count("iis")) << "the IIS lines only when named";

  // The L3 bytes, least significant bit first on the rising edges of L3CLOCK; an
  // address while L3MODE is low. The firmware's codec set-up: the status registers'
  // address, reset, run; the data registers' address, the extended address and data
  // of the microphone mixer.
  std::vector<std::string> bytes;
  {
    bool mode = v.initial.at(v.code.at("L3MODE")), clock = v.initial.at(v.code.at("L3CLOCK")),
         data = v.initial.at(v.code.at("L3DATA"));
    unsigned byte = 0, bits = 0;
    for (const Vcd::Change& c : v.changes) {
      if (c.code == v.code.at("L3MODE")) mode = c.level;
      if (c.code == v.code.at("L3DATA")) data = c.level;
      if (c.code != v.code.at("L3CLOCK")) continue;
      if (c.level && !clock) {
        byte |= unsigned{data} << bits;
        if (++bits == 8) {
          char text[8];
          std::snprintf(text, sizeof text, "%c%02x", mode ? 'D' : 'A', byte);
          bytes.push_back(text);
          byte = bits = 0;
        }
      }
      clock = c.level;
    }
  }
  const std::vector<std::string> setup{"A16", "D60", "D20", "A14", "Dc2", "De1"};
  ASSERT_GE(bytes.size(), setup.size());
  EXPECT_EQ(std::vector<std::string>(bytes.begin(), bytes.begin() + 6), setup);

  // One bit on TxD0 is its shortest level: the baud rate the firmware programmed.
  const auto txd = v.of("TxD0");
  ASSERT_GT(txd.size(), 100u);
  std::uint64_t bit = ~std::uint64_t{0};
  for (std::size_t i = 1; i < txd.size(); ++i) bit = std::min(bit, txd[i].at - txd[i - 1].at);
  const long baud = std::lround(1e12 / static_cast<double>(bit));
  EXPECT_NEAR(baud, 115200, 115200 * 3 / 100);

  ASSERT_EQ(
      sim("--script " + path("run.script") + " --uart " + path("plain.txt") + " --status " + path("plain.json")).status,
      0);
  EXPECT_EQ(slurp(path("uart.txt")), slurp(path("plain.txt")));
  EXPECT_EQ(slurp(path("s.json")), slurp(path("plain.json")));

  // GTKWave's converters take it to their compact form and back with every instant.
  if (have("vcd2fst") && have("fst2vcd")) {
    ASSERT_EQ(run("vcd2fst", path("boot.vcd") + " " + path("boot.fst")).status, 0);
    const auto instants = [](const std::string& text) {
      std::size_t n = 0;
      for (std::size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(instants(run("fst2vcd", path("boot.fst")).out), instants(slurp(path("boot.vcd"))));
  }
  if (!have("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed: the UART decoding is not checked";
  const std::string uart = "uart:tx=TxD0:rx=RxD0:baudrate=" + std::to_string(baud);
  EXPECT_EQ(decode(path("boot.vcd"), uart, "-B uart=tx", 100000), slurp(path("uart.txt")));
  EXPECT_EQ(decode(path("boot.vcd"), uart, "-B uart=rx", 100000), "hello\r");
}

// A tenth of a second of a track: the IIS decoder's values are --iis-out's, in order,
// from a left one on.
TEST_F(Waveforms, IisLinesGiveTheValuesIisOutRecords) {
  if (!have("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  script("after 5.5s press key 0 for 150ms\nafter 1s press key 0 for 150ms\nat 7.6s end\n");
  ASSERT_EQ(sim("--script " + path("run.script") + " --iis-out " + path("iis.wav") + " --vcd " + path("iis.vcd") +
                " --vcd-signals iis --vcd-from 7.5")
                .status,
            0);
  ASSERT_EQ(parse_vcd(slurp(path("iis.vcd"))).error, "");
  std::vector<std::uint16_t> decoded;
  std::istringstream lines(decode(path("iis.vcd"), "i2s:sck=IISCLK:ws=IISLRCK:sd=IISDO", "-A i2s", 40000));
  for (std::string line; std::getline(lines, line);)
    if (line.find("channel: ") != std::string::npos)
      decoded.push_back(static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
  ASSERT_GT(decoded.size(), 2 * 1500u) << "a tenth of a second at 15625 frames a second";
  const std::string wav = slurp(path("iis.wav"));
  ASSERT_GT(wav.size(), 44u);
  std::vector<std::uint16_t> recorded((wav.size() - 44) / 2);
  std::memcpy(recorded.data(), wav.data() + 44, recorded.size() * 2);
  const auto at = std::search(recorded.begin(), recorded.end(), decoded.begin(), decoded.end());
  ASSERT_NE(at, recorded.end()) << "the decoded values are not a run of --iis-out's";
  EXPECT_EQ((at - recorded.begin()) % 2, 0) << "the first decoded value is a right one";
}

TEST_F(Waveforms, TheCapEndsTheFileWithAMessage) {
  const test::Result r = sim("--for 3 --vcd " + path("big.vcd") + " --vcd-signals all --vcd-max-mb 1");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("--vcd " + path("big.vcd") + ": the file reached its cap of 1 MB"), std::string::npos) << r.err;
  const std::string text = slurp(path("big.vcd"));
  EXPECT_LE(text.size(), 1u << 20);
  EXPECT_EQ(parse_vcd(text).error, "");
}

}  // namespace
