// s3cev40-sim as a user runs it: its outputs, their determinism, and what bad input gets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "tests/scenarios/run_command.h"
#include "tests/support/registers.h"
#include "tests/support/small_elf.h"

namespace {

namespace fs = std::filesystem;
using test::Result;
using test::slurp;

// A port of 127.0.0.1 that this process listens on, for as long as it lives.
class TakenPort {
 public:
  // Port 0 in the zeroed address lets the kernel choose a free port, so tests running side by side
  // don't collide on a fixed number. getsockname then reads the choice back. The checks are EXPECT
  // because gtest's ASSERT macros return a value-less result and cannot be used in a constructor.
  TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An input to bind, and both input and output to getsockname, which takes the room available
    // and writes back the length it used.
    socklen_t size = sizeof a;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), size), 0);
    // No connection is ever accepted. Listening is enough to make another process's bind to the
    // same address and port fail.
    EXPECT_EQ(::listen(fd_, 1), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size), 0);
    // The socket address holds the port in network byte order. Without ntohs a little-endian host
    // would print another number.
    port_ = ntohs(a.sin_port);
  }
  // Closing gives the port back, so the object has to outlive each run that is meant to find the
  // port occupied.
  ~TakenPort() { ::close(fd_); }
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_, port_ = 0;
};

// The fixture of the tests below: it fixes the program to SIMULATOR and leaves the tests to supply
// only the arguments. The scratch directory `dir` comes from the base class.
class CommandLine : public test::CommandTest {
 protected:
  // The arguments are one string. FIRMWARE_ELF is a literal that the compiler joins to its
  // neighbour, so the literal before it has to end in a space or the path would run into the
  // previous argument.
  Result run(const std::string& args) { return CommandTest::run(SIMULATOR, args); }
  std::string path(const char* name) { return CommandTest::path(name); }
};

TEST_F(CommandLine, WritesUartTraceAndStatusFiles) {
  const Result r = run("--for 0.2 --uart " + path("uart.txt") + " --trace " + path("trace.tsv") + " --status " +
                       path("status.json") + " " FIRMWARE_ELF);
  // Fatal, because the rest of the test reads files that a failed run may not have written.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "UART0 went to its file";
  const std::string uart = slurp(dir / "uart.txt");
  // rfind with position 0 can match only at index 0, so this asks whether the output starts with
  // the banner. Here and below, 0 means yes.
  EXPECT_EQ(uart.rfind("*******************************************\r\n\r\nNork Firmware 0.01\r\n", 0), 0u) << uart;

  std::istringstream trace(slurp(dir / "trace.tsv"));
  std::string line;
  // The row from its second column on: direction, width, address, name and value. The cycle count
  // in front is left out, so the check does not depend on when the write happens.
  const std::string pllcon_write = "\tW\t32\t" + sim::hex32(test::reg("PLLCON")) + "\tPLLCON\t0x00038021";
  bool saw_pllcon = false;
  int lines = 0;
  while (std::getline(trace, line)) {
    ++lines;
    unsigned long long cycle;
    char rw, addr[16], name[32], value[16];
    unsigned width;
    // Each string width is one less than its buffer, which leaves room for the terminating null. A
    // result of 6 means that every column was read. The ASSERT leaves the test before a variable
    // that sscanf did not fill can be used.
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu\t%c\t%u\t%15s\t%31s\t%15s", &cycle, &rw, &width, addr, name, value), 6)
        << line;
    EXPECT_TRUE(rw == 'R' || rw == 'W') << line;
    if (line.find(pllcon_write) != std::string::npos) saw_pllcon = true;
  }
  // An empty trace would pass the loop without a single check, so the number of rows is tested as
  // well.
  EXPECT_GT(lines, 100);
  EXPECT_TRUE(saw_pllcon);

  const std::string status = slurp(dir / "status.json");
  // Each fragment holds a key together with its value, spacing included, so a change in the layout
  // of the JSON fails here too. The 0.200000 is the 0.2 given to --for.
  for (const char* key : {"\"seconds\": 0.200000", "\"seven_segment\": {\"latch\": \"0xff\", \"shows\": \"\"}",
                          "\"leds\": {\"left\": false, \"right\": false}", "\"catching_handler\": null"})
    EXPECT_NE(status.find(key), std::string::npos) << key << " in " << status;
}

// Runs the same command twice into directories of its own and compares the files byte for byte.
// Anything taken from the host, such as the time or a path, would show up as a difference if it
// reached one of these outputs.
TEST_F(CommandLine, TheSameRunGivesTheSameBytes) {
  for (const char* n : {"1", "2"}) {
    const std::string d = path(n);
    fs::create_directories(d);
    // The ASSERT inside the loop ends the test at the first failed run, so the comparison below
    // never sees the files of a run that went wrong.
    ASSERT_EQ(
        run("--for 0.3 --uart " + d + "/uart --trace " + d + "/trace --status " + d + "/status " FIRMWARE_ELF).status,
        0);
  }
  for (const char* f : {"uart", "trace", "status"}) EXPECT_EQ(slurp(dir / "1" / f), slurp(dir / "2" / f)) << f;
}

TEST_F(CommandLine, BadInputGetsOneLineAndStatusTwo) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the simulator opens it. The other files written this way rely on the same thing.
  std::ofstream(path("text.elf")) << "not an image";
  std::ofstream(path("comments.script")) << "# only a comment\n\n";
  // Declared before the table, which puts its port into a --web case, and alive until the loop has
  // ended.
  const TakenPort taken;
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {path("missing.elf"), "FIRMWARE.elf " + path("missing.elf") + ": no such file"},
      {path("text.elf"), "text.elf: not an ELF file"},
      {"/bin/sh", "/bin/sh: not a 32-bit little-endian ARM ELF file"},
      {"", "FIRMWARE.elf"},
      {"--uart /nonexistent/dir/u.txt " FIRMWARE_ELF, "/nonexistent/dir/u.txt"},
      {"--trace t --trace-filter=+NOSUCH " FIRMWARE_ELF, "no register or device is named \"NOSUCH\""},
      {"--trace t --trace-filter=UFSTAT0 " FIRMWARE_ELF, "\"UFSTAT0\" is not +NAME or -NAME"},
      {"--trace-filter=-UFSTAT0 " FIRMWARE_ELF, "give --trace too"},
      {"--trace-insns i@nosuch " FIRMWARE_ELF, "has no symbol \"nosuch\""},
      {"--trace-insns i@0x20-0x10 " FIRMWARE_ELF, "is not an address range START-END"},
      {"--trace-exceptions /nonexistent/dir/e " FIRMWARE_ELF, "/nonexistent/dir/e"},
      {"--gdb=http " FIRMWARE_ELF, "--gdb=http: a port is a number from 0 to 65535"},
      {"--gdb=65536 " FIRMWARE_ELF, "--gdb=65536: a port"},
      {"--gdb=0 --gdb-listen 192.0.2.1 " FIRMWARE_ELF, "cannot listen for a debugger on 192.0.2.1:0"},
      // A directory where a file is expected is no empty file: a run that checked nothing.
      {dir.string(), "FIRMWARE.elf " + dir.string() + ": a directory, not a file"},
      {"--script " + dir.string() + " " FIRMWARE_ELF, "--script " + dir.string() + ": a directory, not a file"},
      {"--load " + dir.string() + "@0x0c000000 " FIRMWARE_ELF,
       "--load " + dir.string() + "@0x0c000000: a directory, not a file"},
      {"--mic " + dir.string() + " " FIRMWARE_ELF, "--mic " + dir.string() + ": a directory, not a file"},
      {"--load /dev/zero@0x0c000000 " FIRMWARE_ELF, "--load /dev/zero@0x0c000000: more than 8388608 bytes"},
      {"--script " + path("comments.script") + " " FIRMWARE_ELF, "comments.script: no step in the script"},
      {"--web=65536 --for 0.1 " FIRMWARE_ELF, "--web"},
      {"--web-listen 127.0.0.1 --for 0.1 " FIRMWARE_ELF, "--web-listen requires --web"},
      {"--web=0 --web-listen nosuch.invalid --for 0.1 " FIRMWARE_ELF,
       "--web-listen nosuch.invalid: neither an IP address nor a name this machine knows"},
      {"--web-no-wait --for 0.1 " FIRMWARE_ELF, "--web-no-wait requires --web"},
      {"--web=0 --web-listen 192.0.2.1 --for 0.1 " FIRMWARE_ELF, "cannot listen on 192.0.2.1:0"},
      {"--web=" + std::to_string(taken.port()) + " --for 0.1 " FIRMWARE_ELF,
       "cannot listen on 127.0.0.1:" + std::to_string(taken.port())},
      {"--web=0 --gdb=0 --for 0.1 " FIRMWARE_ELF, "--gdb excludes --web"},
  };
  // The checks are EXPECT, so one wrong message does not hide the cases after it. Each failure
  // prints the arguments, since the line number is the same for all.
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
    // Counting the newlines rules out a usage text or a second message following the error, which
    // the search for a fragment would let through.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << " said: " << r.err;
  }
}

// The simulator run alone on `args`, its standard error to `err`: its exit status, and
// the peak of its resident memory as the kernel counted it (wait4's ru_maxrss, in kB).
struct Measured {
  // The exit status, 127 if the program could not be executed, or -1 if it did not exit by itself,
  // for instance because a signal ended it.
  int status;
  long peak_kb;
  // Time on the monotonic clock from before the fork until the child has been collected, so it
  // includes starting the process.
  double seconds;
};
// Forks, points the child's three standard streams elsewhere, executes the simulator with no shell
// in between, and collects it with wait4, which reports the resource use of that child alone.
Measured measured_run(const std::vector<std::string>& args, const std::string& err) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened in the child, so the test's own streams stay as they are. /dev/null is opened for
    // reading and writing because it becomes both standard input and standard output.
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(out, 2);
    // execv takes pointers to non-const characters for historical reasons but does not write
    // through them, hence the casts. The first entry is by convention the program's own name. The
    // others point into `args`, which outlives the call.
    std::vector<char*> argv{const_cast<char*>(SIMULATOR)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer, as it is given no count.
    argv.push_back(nullptr);
    ::execv(SIMULATOR, argv.data());
    ::_exit(127);
  }
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // `raw` packs the exit code together with the way the process ended, so it has to be taken apart
  // by the macros. With -1 for a process that was killed, a crash cannot be mistaken for a refusal
  // with status 2.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss, took.count()};
}

TEST_F(CommandLine, AFirmwareFileThatIsNoImageIsRefusedBeforeItIsRead) {
  // Sparse files of zeros: far past what an image can be, and under it but no ELF file.
  struct Case {
    const char* name;
    off_t size;
    std::string says;
  };
  // The two sizes lie on either side of the limit of 67108864 bytes, which is 64 << 20. 200 << 20
  // is 209715200 and is refused by size alone. 48 << 20 is 50331648, which passes the size check
  // and is refused for its contents.
  const Case cases[] = {
      {"big.elf", off_t{200} << 20,
       ": 209715200 bytes, more than the 67108864 an image for this board can be (its segments lie in the board's 8 "
       "MB of SDRAM and 8 KB of SRAM)"},
      {"zeros.elf", off_t{48} << 20, ": not an ELF file"},
  };
  for (const Case& c : cases) {
    const int fd = ::open(path(c.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Extending an empty file leaves a hole that reads as zeros, so the 200 MB take up next to no
    // disk space.
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    const Measured m = measured_run({"--for", "0.1", path(c.name)}, path("err"));
    const std::string err = slurp(dir / "err");
    EXPECT_EQ(m.status, 2) << c.name;
    // The whole of standard error is compared, final newline included, so any extra line fails the
    // test.
    EXPECT_EQ(err, "s3cev40-sim: FIRMWARE.elf " + path(c.name) + c.says + "\n");
    // The board's own memories are 10 MB; a file read whole would add its size.
    EXPECT_LT(m.peak_kb, 64 * 1024) << c.name;
    // Printed for the log only. The limit on memory above is checked, but the time is not, because
    // it depends on the machine.
    std::cout << "  " << c.size / (1 << 20) << " MB " << (c.size > (off_t{64} << 20) ? "too large" : "not ELF")
              << ": refused in " << m.seconds << " s, peak resident memory " << m.peak_kb / 1024.0 << " MB\n";
  }
}

TEST_F(CommandLine, WhatIsPlacedInSdramMayNotOverlapAndTheMessageNamesBoth) {
  // Segment 0 covers 0x4000 bytes from 0x0c100000, up to 0x0c103fff, so segment 1 at 0x0c103000
  // begins inside it. Offset 116 is the first byte after the headers: 52 for the ELF header and 2
  // * 32 for the two program headers.
  const std::vector<std::uint8_t> elf = test::small_elf_segments(
      {0xeafffffe /* b . */, 0}, {{.offset = 116, .memsz = 0x4000}, {.offset = 116, .address = 0x0c103000}});
  std::ofstream(path("overlap.elf"), std::ios::binary).write(reinterpret_cast<const char*>(elf.data()), elf.size());
  // An image that is sound in itself but placed at 0x0c7f0000, inside the range from 0x0c7ec000
  // that the expected message gives to the ROM monitor.
  const std::vector<std::uint8_t> stacks = test::small_elf({0xeafffffe, 0}, {.address = 0x0c7f0000});
  std::ofstream(path("stacks.elf"), std::ios::binary)
      .write(reinterpret_cast<const char*>(stacks.data()), stacks.size());
  // 4096 bytes, so when loaded at 0x0c000000 the last one lies at 0x0c000fff. The ranges in the
  // messages include their last byte.
  std::ofstream(path("a.bin"), std::ios::binary) << std::string(0x1000, 'a');
  std::ofstream(path("b.bin"), std::ios::binary) << std::string(16, 'b');
  // The range holds 0x9676 bytes. A load at 0x0c369670 shares its last six, while 0x0c369676 is
  // the first free address, used in the final run of this test.
  const std::string logo = MEDIA_DIR "/logo.bmp (0x0c360000..0x0c369675)";
  struct Case {
    std::string args, says;
  };
  // The two cases with a.bin and b.bin give them in opposite orders, and each time the message
  // starts with the later --load. They also overlap from either end: b.bin begins inside a.bin,
  // then a.bin begins below b.bin and runs into it. The text for the firmware image stops at
  // \"..\", so the case does not depend on where that image ends.
  const Case cases[] = {
      {path("overlap.elf"), "s3cev40-sim: FIRMWARE.elf " + path("overlap.elf") +
                                ": its segments 0 (0x0c100000..0x0c103fff) and 1 (0x0c103000..0x0c10300f) overlap"},
      {path("stacks.elf"), "s3cev40-sim: FIRMWARE.elf " + path("stacks.elf") +
                               ": the firmware image (0x0c7f0000..0x0c7f000f) overlaps the ROM monitor's stacks and "
                               "vector table (0x0c7ec000..0x0c7fffff)"},
      {"--load " + path("a.bin") + "@0x0c000000 --load " + path("b.bin") + "@0x0c000ff8 " FIRMWARE_ELF,
       "s3cev40-sim: --load " + path("b.bin") + "@0x0c000ff8: 16 bytes at 0x0c000ff8..0x0c001007 overlap --load " +
           path("a.bin") + "@0x0c000000 (0x0c000000..0x0c000fff)"},
      {"--load " + path("b.bin") + "@0x0c001000 --load " + path("a.bin") + "@0x0c000800 " FIRMWARE_ELF,
       "s3cev40-sim: --load " + path("a.bin") + "@0x0c000800: 4096 bytes at 0x0c000800..0x0c0017ff overlap --load " +
           path("b.bin") + "@0x0c001000 (0x0c001000..0x0c00100f)"},
      {"--load " + path("b.bin") + "@0x0c0a0000 " FIRMWARE_ELF,
       "s3cev40-sim: --load " + path("b.bin") +
           "@0x0c0a0000: 16 bytes at 0x0c0a0000..0x0c0a000f overlap the firmware image (0x0c0a0000.."},
      {"--media " MEDIA_DIR " --load " + path("b.bin") + "@0x0c369670 " FIRMWARE_ELF,
       "s3cev40-sim: --load " + path("b.bin") +
           "@0x0c369670: 16 bytes at 0x0c369670..0x0c36967f overlap the media item " + logo},
  };
  for (const Case& c : cases) {
    // The short --for bounds the run if a case is wrongly accepted, so the test fails soon instead
    // of hanging.
    const Result r = run("--for 0.1 " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.args << " said: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << " said: " << r.err;
  }
  // Side by side with each other and with the media: all placed.
  const Result r = run("--for 0.1 --media " MEDIA_DIR " --load " + path("a.bin") + "@0x0c000000 --load " +
                       path("b.bin") + "@0x0c001000 --load " + path("b.bin") + "@0x0c369676 " FIRMWARE_ELF);
  // b.bin begins one byte after a.bin ends, and again one byte after the logo ends. Taking an
  // inclusive end for an exclusive one, or the reverse, would turn one of these neighbours into an
  // overlap.
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CommandLine, AScriptSendLongerThanUart0CanTakeIsRefusedAtLoad) {
  // The first line is a valid send, so the expected \":2:\" shows that lines are counted from 1
  // and that the error is pinned to the right one. 10 << 20 is the 10485760 of the message.
  std::ofstream(path("long.script")) << "at 0.05s send \"hello\"\nsend \"" << std::string(10 << 20, 'x') << "\"\n";
  const Result r = run("--for 0.1 --script " + path("long.script") + " " FIRMWARE_ELF);
  EXPECT_EQ(r.status, 2);
  // Compared in full. This message starts with the script's path and line, without the program's
  // name in front.
  EXPECT_EQ(r.err, path("long.script") +
                       ":2: a send of 10485760 characters, more than the 4096 UART0's input queue holds: send it in "
                       "parts of at most that many, with time between them for the line to carry them\n");
}

TEST_F(CommandLine, AnOptionErrorIsASentenceAboutTheOption) {
  struct Case {
    std::string args, says;
  };
  // \"nan\" and \"inf\" need cases of their own: a comparison with NaN is false, so range checks
  // alone could let it through, whereas infinity is refused as too large. 2e7 is 20000000, above
  // the limit of 18000000 seconds, which at 86400 a day is a little over 208 days.
  const Case cases[] = {
      {"--for abc", "--for: 'abc' is not a number of seconds"},
      {"--for -1", "--for: '-1' is not a length of time: give a number of seconds above 0"},
      {"--for 0", "--for: '0' is not a length of time: give a number of seconds above 0"},
      {"--for nan", "--for: 'nan' is not a number of seconds"},
      {"--for inf", "--for: 'inf' is more than the 18000000 seconds (208 days) the emulated clock can count"},
      {"--for 2e7", "--for: '2e7' is more than the 18000000 seconds (208 days) the emulated clock can count"},
      {"--for 1 --for 2", "--for: given more than once"},
      {"--panel huge", "--panel: 'huge' is not a panel mode: auto, text, compact, full or off"},
      {"--ram-fill lots", "--ram-fill: 'lots' is not a fill: zero, random or a byte such as 0xa5"},
      {"--colour 3", "--colour: no such option"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args + " " FIRMWARE_ELF);
    EXPECT_EQ(r.status, 2) << c.args;
    // An exact match, so the prefix with the program's name and the closing hint are part of what
    // is tested for each option.
    EXPECT_EQ(r.err, "s3cev40-sim: " + c.says + " (see --help)\n") << c.args;
  }
  const Result extra = run(FIRMWARE_ELF " extra");
  EXPECT_EQ(extra.err, "s3cev40-sim: 'extra': one argument too many (see --help)\n");
}

// 18000000 is the limit itself, which the messages above allow, as they refuse only more than
// that. --fail-text ends the run at the firmware's banner. Without a text that appears early, the
// test would go on for the whole emulated time.
TEST_F(CommandLine, TheLongestRunLengthIsTaken) {
  const Result r = run("--for 18000000 --fail-text Nork " FIRMWARE_ELF);
  // Status 1 tells a run that started and then failed from an option that was refused, which would
  // give 2.
  EXPECT_EQ(r.status, 1) << "accepted, then stopped by the banner: " << r.err;
  EXPECT_NE(r.err.find("UART0 sent \"Nork\" (--fail-text)"), std::string::npos) << r.err;
}

// Breaks a copy of the media directory in three ways, one after another. Each fault is repaired
// before the next is made, so a message can only come from the newest one. The last run, on the
// repaired copy, shows that nothing else was wrong with it.
TEST_F(CommandLine, MediaThatIsMissingOrOfTheWrongSizeIsNamed) {
  const fs::path media = dir / "media";
  fs::copy(MEDIA_DIR, media);
  fs::remove(media / "caratula4.bmp");
  Result r = run("--for 0.1 --media " + media.string() + " " FIRMWARE_ELF);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--media " + media.string() + "/caratula4.bmp: no such file"), std::string::npos) << r.err;

  fs::copy_file(MEDIA_DIR "/caratula4.bmp", media / "caratula4.bmp");
  // Cuts the file to 1000 bytes while it keeps its name, so the file is found and only its size is
  // wrong.
  fs::resize_file(media / "pista3.wav", 1000);
  r = run("--for 0.1 --media " + media.string() + " " FIRMWARE_ELF);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("pista3.wav: 1000 bytes, but the device expects 384078 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  // The shortened file is still there, and copy_file would report an error for an existing target
  // without overwrite_existing.
  fs::copy_file(MEDIA_DIR "/pista3.wav", media / "pista3.wav", fs::copy_options::overwrite_existing);
  const std::string manifest = slurp(media / "manifest.txt");
  // Opening the stream empties the file, so the saved text is written first and the extra row
  // after it. The row names \".\", the media directory itself: it exists, so a mere test for
  // existence would accept it.
  std::ofstream(media / "manifest.txt") << manifest << ". 0x0c000000 16\n";
  r = run("--for 0.1 --media " + media.string() + " " FIRMWARE_ELF);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(media.string() + "/.: a directory, not a file"), std::string::npos) << r.err;

  std::ofstream(media / "manifest.txt") << manifest;
  r = run("--for 0.1 --media " + media.string() + " --status " + path("s.json") + " " FIRMWARE_ELF);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CommandLine, CheckStoresReportsAStoreIntoTheCodeAndFailsTheRun) {
  // Three words at 0x0c100000. In ARM state the PC reads as the instruction's address plus 8, so
  // the store goes to 0x0c100008, the third word. It lies within the 12 bytes of the segment,
  // whose flags allow reading and executing but not writing.
  const std::vector<std::uint8_t> elf =
      test::small_elf({0xe58f0000 /* str r0, [pc]: the word after b . */, 0xeafffffe /* b . */, 0},
                      {.filesz = 12, .memsz = 12, .flags = 5 /* R X */});
  std::ofstream(path("prog.elf"), std::ios::binary).write(reinterpret_cast<const char*>(elf.data()), elf.size());
  Result r = run("--check-stores --for 0.01 --status " + path("s.json") + " " + path("prog.elf"));
  // The store does not keep the program from running on. The run is marked as failed because
  // --check-stores was given.
  EXPECT_EQ(r.status, 1);
  const std::string report = "stray store: 32 bits at 0x0c100008, in the code and read-only data of " +
                             path("prog.elf") + ", by the instruction at 0x0c100000";
  EXPECT_NE(r.err.find("1 stray store (--check-stores), the first: " + report), std::string::npos) << r.err;
  EXPECT_NE(slurp(dir / "s.json").find("\"stray_stores\": 1,"), std::string::npos) << slurp(dir / "s.json");

  // The same program without the option: the run succeeds, and the status file says null, not 0,
  // which keeps \"not checked\" apart from \"checked and none found\".
  r = run("--for 0.01 --status " + path("s.json") + " " + path("prog.elf"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("stray"), std::string::npos) << r.err;
  EXPECT_NE(slurp(dir / "s.json").find("\"stray_stores\": null,"), std::string::npos) << slurp(dir / "s.json");
}

TEST_F(CommandLine, WithWebTheRunServesThePageUntilItEnds) {
  // Port 0 leaves the choice to the system, so the address below is compared only up to its colon.
  // The UART goes to a file, which leaves standard output to the line about the page.
  const Result r = run("--web=0 --web-no-wait --fast --for 0.3 --uart " + path("uart.txt") + " " FIRMWARE_ELF);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("s3cev40-sim: the board's page is at http://127.0.0.1:", 0), 0u) << r.out;
  EXPECT_NE(slurp(dir / "uart.txt").find("Nork Firmware 0.01"), std::string::npos);
}

TEST_F(CommandLine, OneFileForTwoOutputsOrForAnInputAndAnOutputIsRefusedNamingBoth) {
  // Copies, because some cases name the firmware or a media file as an output. If such a case were
  // accepted, the run could overwrite the originals that other tests use.
  fs::copy_file(FIRMWARE_ELF, dir / "fw.elf");
  fs::copy(MEDIA_DIR, dir / "media");
  fs::copy_file(MEDIA_DIR "/pista0.wav", dir / "song.wav");
  std::ofstream(path("data.bin")) << "data";
  std::ofstream(path("shots.script")) << "at 0.05s screenshot shot.png\n";
  std::ofstream(path("old.txt")) << "old";
  // With no target yet there is no inode to compare, so the clash shows only when the link is
  // followed to the name it would create.
  fs::create_symlink("target.txt", dir / "link.txt");  // to a file not yet made
  // Two names for one existing file, neither of them a link to the other. Comparing paths cannot
  // show this, but the device and inode numbers do.
  fs::create_hard_link(dir / "old.txt", dir / "hard.txt");
  const std::string fw = " " + path("fw.elf");
  struct Case {
    std::string args, first, second;  // the message names both, in either order
  };
  // The first seven cases pair two outputs, one of them a screenshot requested inside a script,
  // and the rest pair an output with an input. The same file is reached by an equal path, by a
  // path with \"/./\" in it, through a symbolic link and through a hard link.
  const Case cases[] = {
      {"--screenshot " + path("x.png") + " --status " + dir.string() + "/./x.png", "--screenshot ", "--status "},
      {"--uart " + path("u.txt") + " --status " + path("u.txt"), "--uart ", "--status "},
      {"--audio-out " + path("a.wav") + " --iis-out " + path("a.wav"), "--audio-out ", "--iis-out "},
      {"--uart " + path("link.txt") + " --trace " + path("target.txt"), "--uart ", "--trace "},
      {"--trace-exceptions " + path("hard.txt") + " --status " + path("old.txt"), "--trace-exceptions ", "--status "},
      {"--trace-insns " + path("i.tsv") + "@main --uart " + path("i.tsv"), "--trace-insns ", "--uart "},
      {"--script " + path("shots.script") + " --screenshot " + path("shot.png"), "shots.script:1: screenshot ",
       "--screenshot "},
      {"--status " + path("fw.elf"), "--status ", "FIRMWARE.elf "},
      {"--script " + path("shots.script") + " --uart " + path("shots.script"), "--uart ", "--script "},
      {"--mic " + path("song.wav") + " --audio-out " + path("song.wav"), "--audio-out ", "--mic "},
      {"--load " + path("data.bin") + "@0x0c400000 --iis-out " + path("data.bin"), "--iis-out ", "--load "},
      {"--media " + path("media") + " --uart " + path("media/manifest.txt"), "--uart ", "--media "},
      {"--media " + path("media") + " --status " + path("media/pista2.wav"), "--status ", "--media "},
  };
  for (const Case& c : cases) {
    // Read again before each case, so a file damaged by one case is not reported again by all that
    // follow.
    const std::string song = slurp(dir / "song.wav"), data = slurp(dir / "data.bin"), old = slurp(dir / "old.txt");
    const Result r = run("--for 0.1 " + c.args + fw);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << " said: " << r.err;
    EXPECT_NE(r.err.find("the same file as "), std::string::npos) << c.args << " said: " << r.err;
    EXPECT_NE(r.err.find(c.first), std::string::npos) << c.args << " said: " << r.err;
    EXPECT_NE(r.err.find(c.second), std::string::npos) << c.args << " said: " << r.err;
    // old.txt is here because it is named as an output while already holding text: a refused run
    // must not have emptied it.
    EXPECT_EQ(slurp(dir / "song.wav") + slurp(dir / "data.bin") + slurp(dir / "old.txt"), song + data + old)
        << "no input was touched: " << c.args;
    // Opening an output creates it, so their absence shows that the clash was found before any of
    // them was opened.
    for (const char* made : {"x.png", "u.txt", "a.wav", "target.txt", "i.tsv", "shot.png"})
      EXPECT_FALSE(fs::exists(dir / made)) << made << ": the run did not start: " << c.args;
  }
  // A device takes any number of writers.
  const Result r = run("--for 0.1 --uart /dev/null --status /dev/null --trace /dev/null" + fw);
  // All three outputs name the same device node here, and the run is accepted, so the rule against
  // sharing applies to files and not to devices.
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CommandLine, HelpListsTheOptions) {
  // No firmware is named, which in an ordinary run is an error with status 2. With --help it is
  // not asked for.
  const Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* opt : {"FIRMWARE.elf",  "--for",         "--fast",       "--no-skip",      "--keep-going",
                          "--media",       "--load",        "--mic",        "--script",       "--ram-fill",
                          "--uart",        "--status",      "--screenshot", "--frames",       "--audio-out",
                          "--iis-out",     "--expect-text", "--fail-text",  "--check-stores", "--gdb[=PORT]",
                          "--gdb-listen",  "--gdb-wait",    "--trace",      "--trace-filter", "--trace-exceptions",
                          "--trace-insns", "--web[=PORT]",  "--web-listen", "--panel",        "--help",
                          "--version"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  // The help text also documents what the exit statuses mean, and scripts that call the simulator
  // can depend on them.
  EXPECT_NE(r.out.find("3 the firmware faulted"), std::string::npos) << "the exit statuses: " << r.out;
}

}  // namespace
