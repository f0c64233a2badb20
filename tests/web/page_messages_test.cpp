// What the board's page may ask, and what is refused.
#include "sim/web/page_messages.h"

#include <gtest/gtest.h>

namespace {

using namespace sim::web;

// The command as a short text, or "refused: REASON".
std::string meaning(std::string_view text) {
  // The parser gives a variant of two: a Refusal with its reason, or a PageCommand, itself a
  // variant with one type for each kind of command.
  const auto parsed = parse_page_message(text);
  // This comes before the std::get below, which throws when the variant holds a Refusal. The
  // prefix keeps a refusal from being taken for a command's text, and a failing test then shows
  // the reason.
  if (const auto* r = std::get_if<Refusal>(&parsed)) return "refused: " + r->reason;
  // std::visit compiles only if this can be called with each alternative of PageCommand, so a new
  // kind of command needs an overload here too.
  struct Describe {
    std::string operator()(const KeyChange& k) { return "key " + std::to_string(k.key) + (k.down ? " down" : " up"); }
    std::string operator()(const ButtonChange& b) {
      return std::string(b.button == sim::Button::Left ? "left" : "right") + (b.down ? " down" : " up");
    }
    std::string operator()(const UartInput& u) {
      std::string out = "uart";
      // Each byte follows a space as a decimal number, so control characters and zeros can be read
      // in a failure. The bytes go through unsigned char, since a signed char would print 241 as
      // -15. No bytes at all leave just "uart".
      for (unsigned char c : u.bytes) out.append(1, ' ').append(std::to_string(c));
      return out;
    }
    std::string operator()(const Pause&) { return "pause"; }
    std::string operator()(const Resume&) { return "resume"; }
    std::string operator()(const Reset&) { return "reset"; }
    std::string operator()(const SetSpeed& s) { return s.realtime ? "real time" : "fast"; }
    std::string operator()(const InputLogWanted&) { return "input log"; }
    // std::to_string writes a floating value with six decimals, hence "12.500000" for 12.5 in the
    // cases.
    std::string operator()(const Rewind& r) { return (r.back ? "back " : "go to ") + std::to_string(r.seconds); }
    std::string operator()(const WatchRegisters& w) { return "registers of " + w.device; }
  };
  return std::visit(Describe{}, std::get<PageCommand>(parsed));
}

// The fields may come in any order: the second case has its type last. Keys 0 and 15 are the two
// ends of the keypad's range.
TEST(PageMessages, EachCommandIsTakenWithExactlyItsFields) {
  struct Case {
    const char* text;
    const char* means;
  };
  const Case cases[] = {
      {R"({"type":"key","key":0,"down":true})", "key 0 down"},
      {R"({"down":false,"key":15,"type":"key"})", "key 15 up"},
      {R"({"type":"button","button":"left","down":true})", "left down"},
      {R"({"type":"button","button":"right","down":false})", "right up"},
      {R"({"type":"uart","text":"1\r"})", "uart 49 13"},
      {R"({"type":"uart","text":"ñ\u00ff\u0000"})", "uart 241 255 0"},
      {R"({"type":"uart","text":""})", "uart"},
      {R"({"type":"pause"})", "pause"},
      {R"({"type":"resume"})", "resume"},
      {R"({"type":"reset"})", "reset"},
      {R"({"type":"input-log"})", "input log"},
      {R"({"type":"speed","mode":"realtime"})", "real time"},
      {R"({"type":"speed","mode":"fast"})", "fast"},
      {R"({"type":"back","seconds":1})", "back 1.000000"},
      {R"({"type":"go-to","seconds":0})", "go to 0.000000"},
      {R"({"type":"go-to","seconds":12.5})", "go to 12.500000"},
      {R"({"type":"registers","device":"UART0"})", "registers of UART0"},
      {R"({"type":"registers","device":""})", "registers of "},
  };
  for (const Case& c : cases) EXPECT_EQ(meaning(c.text), c.means) << c.text;
}

// Reasons are compared whole, so a change of wording in the parser has to be made here too.
TEST(PageMessages, AnythingElseIsRefusedWithTheReason) {
  // The text is a std::string here because one case is put together at run time, with 257
  // characters.
  struct Case {
    std::string text;
    const char* reason;
  };
  // Several cases sit just past a limit: key -1, Ā (U+0100, the first code point that does not fit
  // a byte), 257 characters, and 0 seconds for "back", where "go-to" takes 0. Control characters
  // in an unknown type come back as question marks, so the reason stays on one line. A bare \xff
  // byte is not valid UTF-8, so that text fails as JSON before its fields are looked at.
  const Case cases[] = {
      {R"({"type":"key","key":-1,"down":true})", "a \"key\" message names no key of the keypad (0 to 15)"},
      {R"({"type":"key","key":true,"down":true})", "a \"key\" message names no key of the keypad (0 to 15)"},
      {R"({"type":"key","key":0,"down":"yes"})", "a \"key\" message has a \"down\" that is not true or false"},
      {R"({"type":"key","down":true})", "a \"key\" message has no \"key\""},
      {R"({"type":"button","button":0,"down":true})",
       "a \"button\" message names no push button (\"left\" or \"right\")"},
      {R"({"type":"pause","now":true})", "a \"pause\" message has a field \"now\" that it does not take"},
      {R"({"type":"uart","text":7})", "a \"uart\" message has a \"text\" that is not a string"},
      {R"({"type":"uart","text":"Ā"})", "a \"uart\" message has a character past U+00FF, which is no byte for UART0"},
      {R"({"type":"uart","text":")" + std::string(257, 'x') + "\"}",
       "a \"uart\" message has 257 characters, more than 256"},
      {R"({"type":"key\n\u0001","key":0})", "has the type \"key??\", which the board does not take"},
      {R"({"type":5})", "has no \"type\" string"},
      {R"({"type":"back","seconds":0})", "a \"back\" message has no \"seconds\" above 0"},
      {R"({"type":"back","seconds":"1"})", "a \"back\" message has no \"seconds\" above 0"},
      {R"({"type":"go-to","seconds":-1})", "a \"go-to\" message has no \"seconds\" of 0 or more"},
      {R"({"type":"go-to"})", "a \"go-to\" message has no \"seconds\""},
      {R"({"type":"registers","device":7})", "a \"registers\" message has no \"device\" string of at most 32 bytes"},
      {R"({"type":"registers","device":"UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU"})",
       "a \"registers\" message has no \"device\" string of at most 32 bytes"},
      {R"({"type":"registers"})", "a \"registers\" message has no \"device\""},
      {R"("key")", "not a JSON object"},
      {"{\"type\":\"uart\",\"text\":\"\xff\"}", "not JSON"},
      {"", "not JSON"},
  };
  for (const Case& c : cases) EXPECT_EQ(meaning(c.text), std::string("refused: ") + c.reason) << c.text;
  // The longest text that is taken, one character short of the refused 257. Each x is byte 120 and
  // adds the four characters " 120" to the four of "uart": 4 + 256 * 4 = 1028.
  EXPECT_EQ(meaning(R"({"type":"uart","text":")" + std::string(256, 'x') + "\"}").size(), 4 + 256 * 4);
}

}  // namespace
