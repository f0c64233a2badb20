// The input script's lines, parsed alone: what each step means, and what a line that does
// not parse gets told.
#include "sim/frontend/script.h"

#include <gtest/gtest.h>

namespace {

using namespace sim::frontend;
// Feeds script text to parse_script and duration words to parse_duration, then checks the steps or
// the error that come back. Accepted steps are flattened by describe into one line, so a table can
// pair a script line with its meaning. Refused scripts are checked by line number and by a piece
// of the message. Times are picoseconds in 64 bits, which is why several cases sit at the edge of
// what the clock can count.
constexpr std::uint64_t kMs = 1'000'000'000;

// A step as one line of text, for comparing.
std::string describe(const Step& s) {
  // A step with neither "at" nor "after" gets an empty prefix, and the next line then prints no
  // time for it.
  std::string when = s.when == Step::When::At ? "at " : s.when == Step::When::After ? "after " : "";
  // Picoseconds divided by 1,000,000 give whole microseconds, so 2.5s prints as 2500000us; a
  // smaller remainder would be cut off.
  if (!when.empty()) when += std::to_string(s.picos.count() / 1'000'000) + "us ";
  auto contact = [](const Contact& c) {
    if (c.kind == Contact::Key) return "key " + std::to_string(c.number);
    // For a button, number 0 is the left one and any other number reads as right.
    return std::string(c.number ? "right" : "left");
  };
  auto bounce = [](const sim::Bounce& b) {
    // Zero transitions stands for a contact that does not bounce, so nothing is added to the text.
    if (!b.transitions) return std::string();
    return " bounce " + std::to_string(b.transitions) + "/" + std::to_string(b.span.count() / 1'000'000) + "us";
  };
  return when + std::visit(
                    [&](const auto& a) -> std::string {
                      using A = std::decay_t<decltype(a)>;
                      // The branch is picked at compile time for each alternative of the action.
                      // The last else answers "end" for whatever has no branch above it, so a new
                      // kind of step needs its own branch or it would be described as an end.
                      if constexpr (std::is_same_v<A, step::Change>)
                        return contact(a.contact) + (a.down ? " down" : " up") + bounce(a.bounce);
                      else if constexpr (std::is_same_v<A, step::Press>)
                        return "press " + contact(a.contact) + " " + std::to_string(a.length.count() / 1'000'000) +
                               "us" + bounce(a.bounce);
                      else if constexpr (std::is_same_v<A, step::Send>)
                        return "send [" + a.text + "]";
                      else if constexpr (std::is_same_v<A, step::WaitFor>)
                        return "wait [" + a.text + "] " + std::to_string(a.within.count() / 1'000'000) + "us";
                      else if constexpr (std::is_same_v<A, step::WaitScreenText>)
                        return "wait screen text [" + a.text + "] " + std::to_string(a.within.count() / 1'000'000) +
                               "us";
                      else if constexpr (std::is_same_v<A, step::WaitScreen>)
                        return "wait screen [" + a.png + "] " + std::to_string(a.within.count() / 1'000'000) + "us";
                      else if constexpr (std::is_same_v<A, step::ExpectUart>)
                        return std::string(a.seen ? "seen [" : "unseen [") + a.text + "]";
                      else if constexpr (std::is_same_v<A, step::ExpectDigit>)
                        return "digit [" + a.shows + "]";
                      else if constexpr (std::is_same_v<A, step::ExpectLed>)
                        return std::string(a.left ? "left led " : "right led ") + (a.lit ? "on" : "off");
                      else if constexpr (std::is_same_v<A, step::ExpectDisplay>)
                        return std::string("display ") + (a.on ? "on" : "off");
                      else if constexpr (std::is_same_v<A, step::ExpectScreen>)
                        return "screen [" + a.png + "]";
                      else if constexpr (std::is_same_v<A, step::ExpectScreenText>)
                        return "screen text [" + a.text + "]";
                      else if constexpr (std::is_same_v<A, step::Screenshot>)
                        return "screenshot [" + a.png + "]";
                      else if constexpr (std::is_same_v<A, step::Snapshot>)
                        return "snapshot [" + a.file + "]";
                      else
                        return "end";
                    },
                    s.action);
}

TEST(ScriptParsing, EachStepAndItsTime) {
  struct Case {
    const char* line;
    const char* means;
  };
  // The script text passes through two layers of escapes, C++ and then the script's own. The first
  // send case reaches the parser with \r, \n, \t, \\, \" and \x41 still spelled out, and must come
  // back as the real control characters, a backslash, a quote and an A.
  const Case cases[] = {
      {"key 5 down", "key 5 down"},
      {"at 2.5s key 15 up", "at 2500000us key 15 up"},
      {"after 100ms button left down", "after 100000us left down"},
      {"button right up bounce 6 over 10ms", "right up bounce 6/10000us"},
      {"press key 0 for 200ms", "press key 0 200000us"},
      {"press button right for 0.5s bounce 5 over 8ms", "press right 500000us bounce 5/8000us"},
      {"send \"12\\r\\n\\t\\\\\\\"\\x41\"", "send [12\r\n\t\\\"A]"},
      {"wait for \"Nork Firmware\" within 2s", "wait [Nork Firmware] 2000000us"},
      {"wait screen-text \"Menu Principal\" within 5s", "wait screen text [Menu Principal] 5000000us"},
      {"wait screen \"refs/the menu.png\" within 250ms", "wait screen [refs/the menu.png] 250000us"},
      {"expect uart \"S3C44B0X\"", "seen [S3C44B0X]"},
      {"expect no uart \"ERROR FATAL\"", "unseen [ERROR FATAL]"},
      {"expect digit 8", "digit [8]"},
      {"expect digit b.", "digit [b.]"},
      {"expect digit off", "digit []"},
      {"expect digit \"segments A B\"", "digit [segments A B]"},
      // Written in either case, kept as the digit's status shows it.
      {"expect digit B", "digit [b]"},
      {"expect digit e.", "digit [E.]"},
      {"expect digit \"SEGMENTS a g p\"", "digit [segments A G P]"},
      {"expect led left on", "left led on"},
      {"expect led right off", "right led off"},
      {"expect display on", "display on"},
      {"expect screen refs/menu.png", "screen [refs/menu.png]"},
      {"expect screen-text \"Lista de canciones\"", "screen text [Lista de canciones]"},
      {"screenshot \"out dir/shot.png\"", "screenshot [out dir/shot.png]"},
      {"snapshot menu.snap", "snapshot [menu.snap]"},
      {"at 10s end   # and a comment", "at 10000000us end"},
      {"send \"# not a comment\"", "send [# not a comment]"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_script(c.line);
    // The message after << is evaluated only when the check fails, which matters because std::get
    // would throw on a variant that holds a Script.
    ASSERT_TRUE(std::holds_alternative<Script>(parsed)) << c.line << ": " << std::get<ScriptError>(parsed).message;
    const Script& s = std::get<Script>(parsed);
    // An assertion rather than an expectation, since steps[0] is read next and a script without
    // steps would be indexed out of range.
    ASSERT_EQ(s.steps.size(), 1u) << c.line;
    EXPECT_EQ(describe(s.steps[0]), c.means) << c.line;
  }
}

TEST(ScriptParsing, LinesKeepTheirNumbersAndTheirText) {
  const auto parsed =
      parse_script("# a script\n\n  wait for \"x\" within 1s\r\nafter 1ms  expect led left on  # lit\n");
  const Script& s = std::get<Script>(parsed);
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].line, 3);
  EXPECT_EQ(s.steps[0].text, "wait for \"x\" within 1s");
  EXPECT_EQ(s.steps[1].line, 4);
  // The kept text is the step alone: "after 1ms", the spaces behind it and the trailing comment
  // are gone.
  EXPECT_EQ(s.steps[1].text, "expect led left on");
}

TEST(ScriptParsing, ALineThatDoesNotParseSaysWhereAndWhat) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"prss key 5", 1,
       "expected a step (key, button, press, send, wait, expect, screenshot, snapshot or end), found \"prss\""},
      {"key 16 down", 1, "expected a key number 0 to 15, found \"16\""},
      {"key five down", 1, "expected a key number 0 to 15, found \"five\""},
      {"key 5", 1, "expected \"down\" or \"up\", found the end of the line"},
      {"button middle down", 1, "expected \"left\" or \"right\", found \"middle\""},
      {"press key 5 200ms", 1, "expected \"for\", found \"200ms\""},
      {"press key 5 for 200", 1, "expected a duration such as 2.5s, 100ms or 250us, found \"200\""},
      {"press 5 for 2s", 1, "expected \"key\" or \"button\", found \"5\""},
      {"key 5 down bounce 0 over 1ms", 1, "expected a number of transitions 1 to 1000, found \"0\""},
      {"key 5 down bounce 3 in 1ms", 1, "expected \"over\", found \"in\""},
      {"send hello", 1, "expected a quoted text, found \"hello\""},
      {"send \"hello", 1, "expected a closing \" at the end of the text"},
      {"send \"\\q\"", 1, "expected an escape \\n, \\r, \\t, \\\\, \\\" or \\xHH, found \\q"},
      {"send \"\\x4\"", 1, "expected two hexadecimal digits after \\x"},
      {"wait for \"x\"", 1, "expected \"within\", found the end of the line"},
      {"wait \"x\" within 1s", 1, "expected \"for\", \"screen-text\" or \"screen\", found \"x\""},
      {"wait screen-text \"Menu\"", 1, "expected \"within\", found the end of the line"},
      {"wait screen-text Menu within 1s", 1, "expected a quoted text, found \"Menu\""},
      {"wait screen menu.png", 1, "expected \"within\", found the end of the line"},
      {"wait screen within 1s", 1, "expected \"within\", found \"1s\""},
      {"expect uart Listo", 1, "expected a quoted text, found \"Listo\""},
      {"expect colour red", 1,
       "expected \"uart\", \"no uart\", \"digit\", \"led\", \"display\", \"screen\" or \"screen-text\", found "
       "\"colour\""},
      {"expect screen-text Lista", 1, "expected a quoted text, found \"Lista\""},
      {"expect led left dim", 1, "expected \"on\" or \"off\", found \"dim\""},
      {"expect digit", 1, "expected what the digit shows"},
      // Only what the digit can show: a value it never shows would fail every run.
      {"expect digit z", 1,
       "expected what the digit shows: 0 to F (with a point: 8.), off, or a quoted text such as \"segments A B "
       "G\", found \"z\""},
      {"expect digit 10", 1, "found \"10\""},
      {"expect digit 8..", 1, "found \"8..\""},
      {"expect digit \"off\"", 1, "found \"off\""},
      {"expect digit \"segments\"", 1, "found \"segments\""},
      {"expect digit \"segments A X\"", 1, "found \"segments A X\""},
      {"expect digit \"segments AB\"", 1, "found \"segments AB\""},
      {"expect digit \"segments B C\"", 1, "found \"segments B C\", which the digit shows as \"1\""},
      {"expect digit \"segments G A\"", 1, "found \"segments G A\", which the digit shows as \"segments A G\""},
      {"screenshot", 1, "expected a file name, found the end of the line"},
      {"snapshot", 1, "expected a file name, found the end of the line"},
      {"end now", 1, "expected the end of the line, found \"now\""},
      {"at", 1, "expected a duration such as 2.5s, 100ms or 250us, found the end of the line"},
      {"at 1s", 1, "expected a step"},
      {"after 2 s end", 1, "expected a duration such as 2.5s, 100ms or 250us, found \"2\""},
      {"at 2s end\n\nat 1s end", 3, "\"at 1s\" lies before the step above it (line 1, at 2s at the earliest)"},
      {"at 1s key 1 down\nafter 1.5s key 1 up\nat 2s end", 3, "(line 2, at 2.5s at the earliest)"},
      {"key 1 down\n# fine\nkey 1 sideways", 3, "expected \"down\" or \"up\", found \"sideways\""},
      // The clock counts 64-bit picoseconds: steps that add up past the longest run would wrap it.
      {"at 9999999s end\nafter 9000000s end", 2,
       ("the steps reach past 18000000s, the longest run the emulated clock can count (the step above at 9999999s "
        "at the earliest)")},
      {"after 9000000s end\nafter 9000000s end\nafter 1s end", 3, "the steps reach past 18000000s"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_script(c.script);
    // Stops the test when a script is accepted, because the std::get below would throw without
    // naming the script at fault.
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.script;
    const ScriptError& e = std::get<ScriptError>(parsed);
    EXPECT_EQ(e.line, c.line) << c.script;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.script << " said: " << e.message;
  }
}

// What does not fit in UART0's input queue would be dropped on the way to the line.
TEST(ScriptParsing, ASendIsAtMostWhatUart0sInputQueueHolds) {
  // The second text is 4099 characters as written but 4096 once \x41 has become one byte, so the
  // limit must count decoded characters.
  const std::string full(4096, 'x'), escaped = "\\x41" + std::string(4095, 'x');
  for (const std::string& text : {full, escaped}) {
    const auto parsed = parse_script("send \"" + text + "\"");
    ASSERT_TRUE(std::holds_alternative<Script>(parsed)) << text.size();
    EXPECT_EQ(std::get<step::Send>(std::get<Script>(parsed).steps[0].action).text.size(), 4096u);
  }
  const auto parsed = parse_script("end\nsend \"" + full + "\\r\"");
  ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed));
  EXPECT_EQ(std::get<ScriptError>(parsed).line, 2);
  EXPECT_EQ(std::get<ScriptError>(parsed).message.rfind("a send of 4097 characters, more than the 4096 UART0's input "
                                                        "queue holds",
                                                        0),
            0u)
      << std::get<ScriptError>(parsed).message;
}

TEST(ScriptParsing, AnAtAfterAWaitIsNotKnownToBeLate) {
  // The wait may be met at once or last until 7s, so the earliest time after it is still 2s. An at
  // 3s may turn out late when run, but the parser cannot know that and accepts it.
  EXPECT_TRUE(std::holds_alternative<Script>(parse_script("at 2s wait for \"x\" within 5s\nat 3s end")));
}

TEST(ScriptDurations, NumberAndUnitInPicoseconds) {
  struct Case {
    const char* word;
    std::optional<std::uint64_t> picos;
  };
  // kMs is one millisecond in picoseconds, so 2.5s is 2500 * kMs. Zero is a valid duration and
  // differs from a refusal, which is an empty optional. A fraction needs digits on both sides of
  // its point. The last case would be about 1e20 picoseconds, beyond the 1.8e19 that 64 bits hold.
  const Case cases[] = {
      {"2s", 2000 * kMs},
      {"2.5s", 2500 * kMs},
      {"0.001s", kMs},
      {"100ms", 100 * kMs},
      {"1.5ms", 1500'000'000},
      {"250us", 250'000'000},
      {"0s", 0},
      {"3600s", 3600'000 * kMs},
      {"s", std::nullopt},
      {"ms", std::nullopt},
      {"1.s", std::nullopt},
      {".5s", std::nullopt},
      {"1,5s", std::nullopt},
      {"-1s", std::nullopt},
      {"1m", std::nullopt},
      {"1e3ms", std::nullopt},
      {"10", std::nullopt},
      {"99999999s", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto d = parse_duration(c.word);
    // Comparing optionals covers both outcomes at once: a wrongly accepted word and a wrongly
    // refused one each differ from the table.
    EXPECT_EQ(d ? std::optional(d->count()) : std::nullopt, c.picos) << c.word;
  }
}

}  // namespace
