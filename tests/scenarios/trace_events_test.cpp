// The board's timeline (--trace-events): a JSON array of trace events whose spans nest on
// each track, with the presses, interrupts and UART0 bytes of the run at their emulated
// instants, only the window asked for, never past its cap, and the run itself unchanged.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/scenarios/run_command.h"

namespace {

using nlohmann::json;

struct Span {
  std::string name;
  double begin, end;  // microseconds
};

// Each track's spans, by its name, checking that begins and ends nest on it in the file's
// order and in time, and that every span is ended.
std::map<std::string, std::vector<Span>> spans_of(const json& events) {
  std::map<int, std::string> names;
  for (const json& e : events)
    if (e["ph"] == "M" && e["name"] == "thread_name") names[e["tid"].get<int>()] = e["args"]["name"];
  std::map<int, std::vector<Span>> open;
  std::map<int, double> last;
  std::map<std::string, std::vector<Span>> spans;
  for (const json& e : events) {
    const std::string ph = e["ph"];
    if (ph == "X") {
      spans[names[e["tid"].get<int>()]].push_back({e["name"], e["ts"], e["ts"].get<double>() + e["dur"].get<double>()});
      continue;
    }
    if (ph != "B" && ph != "E") continue;
    const int tid = e["tid"];
    const double ts = e["ts"];
    EXPECT_GE(ts, last[tid]) << "track " << names[tid];
    last[tid] = ts;
    if (ph == "B") {
      open[tid].push_back({e["name"], ts, 0});
      continue;
    }
    if (open[tid].empty()) {
      ADD_FAILURE() << "an end with nothing begun on track " << names[tid];
      continue;
    }
    Span s = open[tid].back();
    open[tid].pop_back();
    s.end = ts;
    spans[names[tid]].push_back(s);
  }
  for (const auto& [tid, left] : open) EXPECT_TRUE(left.empty()) << "spans left open on track " << names[tid];
  // Whole spans (the call stack's, written as they end) nest too: by their begins, each
  // one ends before the one it began in, or begins after it ended.
  std::vector<Span> frames = spans["call stack"];
  std::sort(frames.begin(), frames.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin || (a.begin == b.begin && a.end > b.end); });
  std::vector<Span> within;
  for (const Span& f : frames) {
    while (!within.empty() && within.back().end <= f.begin) within.pop_back();
    if (!within.empty()) {
      EXPECT_LE(f.end, within.back().end) << f.name << " overlaps " << within.back().name;
    }
    within.push_back(f);
  }
  return spans;
}

std::vector<double> instants(const json& events, const std::string& name) {
  std::vector<double> at;
  for (const json& e : events)
    if (e["ph"] == "i" && e["name"] == name) at.push_back(e["ts"]);
  return at;
}

class TraceEvents : public test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Into the menu, a press, and a bouncing one while the first one's handler still runs.
    std::ofstream(path("presses.script"))
        << "at 4.5s press key 0 for 150ms\nafter 300ms press key 5 for 80ms bounce 3 over 4ms\nafter 300ms end\n";
  }
  test::Result sim(const std::string& args) {
    return run(SIMULATOR, "--media " MEDIA_DIR " " + args + " " FIRMWARE_ELF);
  }
  test::Result presses(const std::string& args) {
    return sim("--script " + path("presses.script") + " --uart " + path("uart.txt") + " " + args);
  }
  json trace() const { return json::parse(test::slurp(dir / "trace.json")); }
};

constexpr double kSecond = 1e6;
constexpr double kCycles = 0.1;  // a few of the processor's cycles, in microseconds

TEST_F(TraceEvents, PressesInterruptsAndUartBytesAtTheirInstants) {
  ASSERT_EQ(presses("--screenshot " + path("plain.png") + " --trace-exceptions " + path("exceptions.tsv")).status, 0);
  const std::string plain_uart = test::slurp(dir / "uart.txt");
  std::istringstream exceptions(test::slurp(dir / "exceptions.tsv"));
  int entries = 0;
  for (std::string line; std::getline(exceptions, line);) entries += line.find("\tenter\t") != std::string::npos;

  const test::Result r = presses("--screenshot " + path("traced.png") + " --trace-events " + path("trace.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::slurp(dir / "uart.txt"), plain_uart) << "the trace changes nothing the board does";
  EXPECT_EQ(test::slurp(dir / "traced.png"), test::slurp(dir / "plain.png"));

  const json events = trace();
  auto spans = spans_of(events);
  ASSERT_EQ(spans["key 0"].size(), 1u);
  const Span key = spans["key 0"][0];
  EXPECT_NEAR(key.begin, 4.5 * kSecond, kCycles);
  EXPECT_NEAR(key.end - key.begin, 0.15 * kSecond, kCycles);
  ASSERT_GE(spans["key 5"].size(), 2u) << "its contact bounces";
  EXPECT_NEAR(spans["key 5"].front().begin, 4.8 * kSecond, kCycles);

  const std::vector<Span>& interrupts = spans["interrupts"];
  EXPECT_EQ(interrupts.size(), static_cast<std::size_t>(entries)) << "a span per exception taken";
  ASSERT_GE(interrupts.size(), 2u);
  for (const Span& s : interrupts) EXPECT_EQ(s.name, "EINT1 isr_keypad");
  EXPECT_GE(interrupts[0].begin, key.begin);
  EXPECT_LT(interrupts[0].begin, key.begin + kCycles * 100) << "taken as the key goes down";
  // The call stack: each handler's run an [IRQ] frame over the interrupted code's frames,
  // from its entry to its return, with the handler's function inside it.
  const std::vector<Span>& frames = spans["call stack"];
  const auto framed = [&](const std::string& name, double from, double to) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const Span& f) { return f.name == name && f.begin >= from && f.end <= to; });
  };
  for (const Span& irq : interrupts) {
    EXPECT_TRUE(framed("[IRQ]", irq.begin, irq.end) && !framed("[IRQ]", irq.begin + kCycles, irq.end))
        << "an [IRQ] frame from " << irq.begin;
    EXPECT_TRUE(framed("isr_keypad", irq.begin, irq.end));
  }
  EXPECT_TRUE(framed("main", 0, 5.2 * kSecond));
  for (const Span& f : frames) EXPECT_GE(f.end - f.begin, 10.0) << f.name << ": frames under 10 us are left out";

  std::string sent;
  for (const json& e : events)
    if (e["ph"] == "i" && e.contains("args") && e["args"].contains("byte"))
      sent += static_cast<char>(e["args"]["byte"].get<int>());
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent, plain_uart);
  EXPECT_FALSE(instants(events, "frame").empty());
  EXPECT_FALSE(instants(events, "new picture").empty());
}

TEST_F(TraceEvents, AWindowHoldsItsInstantsAndEndsWhatItCuts) {
  struct Case {
    const char* window;
    double from, to;  // seconds
  } const cases[] = {
      {"4.55+0.1", 4.55, 4.65},  // opens inside the first press and its handler
      {"4.7", 0, 4.7},           // ends inside the handler
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    ASSERT_EQ(presses("--trace-events " + path("trace.json") + " --trace-events-for " + c.window).status, 0);
    const json events = trace();
    for (const json& e : events)
      if (e.contains("ts")) {
        EXPECT_GE(e["ts"].get<double>(), c.from * kSecond);
        EXPECT_LE(e["ts"].get<double>(), c.to * kSecond);
      }
    auto spans = spans_of(events);
    ASSERT_EQ(spans["key 0"].size(), 1u);
    EXPECT_NEAR(spans["key 0"][0].begin, std::max(c.from, 4.5) * kSecond, kCycles);
    ASSERT_FALSE(spans["interrupts"].empty());
    EXPECT_EQ(spans["interrupts"].back().end, c.to * kSecond) << "the handler runs on past the window";
  }
}

TEST_F(TraceEvents, ALongRunEndsAtItsCap) {
  const test::Result r =
      sim("--for 300 --uart /dev/null --trace-events " + path("trace.json") + " --trace-events-max 1");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("--trace-events " + path("trace.json") + ": the trace reached its cap of 1048576 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_LE(std::filesystem::file_size(dir / "trace.json"), 1u << 20);
  const json events = trace();
  spans_of(events);
  EXPECT_LT(instants(events, "frame").back(), 300 * kSecond) << "it stopped before the run did";
}

TEST_F(TraceEvents, BadBoundsAreRefusedNamingTheOption) {
  struct Case {
    const char* args;
    const char* says;
  } const cases[] = {
      {"--trace-events t.json --trace-events-for soon", "--trace-events-for"},
      {"--trace-events t.json --trace-events-for 2+", "--trace-events-for"},
      {"--trace-events t.json --trace-events-max 0", "--trace-events-max"},
      {"--trace-events-for 3", "--trace-events"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const test::Result r = sim(std::string("--for 0.1 ") + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
