// The real client, gdb-multiarch in batch mode, against s3cev40-sim running the real
// image: the simulator holds the board at power-on (--gdb-wait) on a port the system
// chooses, GDB runs a script of commands, and the test reads what GDB printed. Every
// wait is on GDB's or the simulator's own output, none on the wall clock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "sim/frontend/content_hash.h"
#include "sim/frontend/snapshot_file.h"
#include "tests/scenarios/run_command.h"

namespace {

// s3cev40-sim with a GDB server, its standard error read as it goes.
class Simulator {
 public:
  Simulator(const std::string& args, const std::string& input) {
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(err[1]);
      // exec: the simulator is the child, so that terminate() reaches it when a script fails early.
      const std::string cmd = "exec " + std::string(SIMULATOR) +
                              " --gdb=0 --gdb-wait --uart /dev/null --media " MEDIA_DIR " " + args +
                              " " FIRMWARE_ELF " < " + input + " > /dev/null";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = ::fdopen(err[0], "r");
    // The first line names the port.
    char line[512];
    if (std::fgets(line, sizeof line, err_)) stderr_ = line;
    std::smatch m;
    if (std::regex_search(stderr_, m, std::regex("127\\.0\\.0\\.1:([0-9]+)"))) port_ = m[1];
    EXPECT_FALSE(port_.empty()) << stderr_;
  }
  ~Simulator() {
    if (pid_ > 0) {
      terminate();
      finish();
    }
  }
  // Asks it to end the run (as Ctrl-C in its terminal would).
  void terminate() { ::kill(pid_, SIGTERM); }
  const std::string& port() const { return port_; }
  // Waits for it to end; its exit status.
  int finish() {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err_)) > 0) stderr_.append(buf, n);
    std::fclose(err_);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  const std::string& err() const { return stderr_; }

 private:
  pid_t pid_ = -1;
  std::FILE* err_ = nullptr;
  std::string stderr_, port_;
};

class GdbClient : public test::CommandTest {
 protected:
  // Runs gdb-multiarch on the image with the commands (PORT stands for the port),
  // then waits for the simulator to end; what GDB printed.
  std::string debug(const std::string& commands, const std::string& sim_args = "", const std::string& input = "") {
    std::ofstream(path("input")) << input;
    Simulator sim(sim_args, path("input"));
    std::ofstream(path("commands.gdb")) << std::regex_replace(commands, std::regex("PORT"), sim.port());
    // Its standard output and error in one, in the order it wrote them (monitor output goes to the latter).
    const std::string cmd = "gdb-multiarch -batch -nx -iex 'set debuginfod enabled off' -x " + path("commands.gdb") +
                            " " FIRMWARE_ELF " < /dev/null > " + path("gdb.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = test::slurp(dir / "gdb.txt");
    if (!has(out, R"(\[Inferior 1 \(Remote target\) killed\])")) sim.terminate();  // the script failed early
    sim_status = sim.finish();
    sim_err = sim.err();
    return out;
  }
  static bool has(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
  }
  int sim_status = -1;
  std::string sim_err;
};

TEST_F(GdbClient, BreaksAtAFunctionShowsTheCallersAndReadsAndSetsGlobalsAndSteps) {
  const std::string out = debug(R"(target remote :PORT
break lcd_init
continue
bt
print flagListar
set var flagListar = 5
print flagListar
x/2bx 0x01d00024
x/2bx 0x01d00024
x/wx 0x01d00018
info registers pc
stepi
info registers pc
next
finish
kill
)",
                                "", "xyz");
  EXPECT_TRUE(has(out, R"(Breakpoint 1, lcd_init \(\) at .*lcd\.cpp:\d+)")) << out;
  EXPECT_TRUE(has(out, R"(#0  lcd_init \(\) at .*lcd\.cpp:\d+\n#1  0x[0-9a-f]+ in main \(\) at .*proyecto\.cpp:\d+)"))
      << out;
  EXPECT_TRUE(has(out, R"(\$1 = 0 '\\000'\n\$2 = 5 '\\005')")) << out;
  // URXH0 and UFSTAT0 with 'x', 'y', 'z' received: read twice, nothing taken.
  EXPECT_TRUE(has(out, R"(0x1d00024:\s+0x78\s+0x00\n0x1d00024:\s+0x78\s+0x00\n0x1d00018:\s+0x00000003)")) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m,
                                std::regex(R"(lcd\.cpp:(\d+)\n(?:.*\n)*?pc\s+0x([0-9a-f]+) .*\n)"
                                           R"((?:.*\n)*?pc\s+0x([0-9a-f]+) .*\n(\d+)\t.*\nmain \(\) at .*proyecto)")))
      << out;
  EXPECT_EQ(std::stoul(m[3], nullptr, 16), std::stoul(m[2], nullptr, 16) + 4) << "stepi: one ARM instruction";
  EXPECT_GT(std::stoi(m[4]), std::stoi(m[1])) << "next: the next line; then finish: back in main";
  EXPECT_EQ(sim_status, 0) << sim_err;
}

TEST_F(GdbClient, StopsInTheKeypadHandlerAndAtAWatchpointOnFlagTeclado) {
  const std::string out = debug(R"(target remote :PORT
break keypad_open
continue
finish
break isr_keypad
monitor key 0
continue
bt
delete
break reproducirMusica
continue
watch flagTeclado
monitor key 3
continue
print pulsaciones
kill
)");
  EXPECT_TRUE(
      has(out,
          R"(key 0 down at [0-9.]+ s, up 150 ms later\n(?:.*\n)*Breakpoint 2, isr_keypad \(\) at .*proyecto\.cpp:\d+)"))
      << out;
  EXPECT_TRUE(has(out, R"(#0  isr_keypad \(\) at .*proyecto\.cpp)")) << out;
  EXPECT_TRUE(has(out, R"(Breakpoint 3, reproducirMusica \(\))")) << out;
  EXPECT_TRUE(has(
      out,
      R"(Hardware watchpoint 4: flagTeclado\n+Old value = 0 '\\000'\nNew value = 4 '\\004'\nisr_keypad \(\) at .*proyecto\.cpp:\d+)"))
      << out;
  EXPECT_TRUE(has(out, R"(\$1 = 1 '\\001')")) << "the press of key 0 counted; key 3's not yet: " << out;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

TEST_F(GdbClient, ResetsTheBoardDetachesAndAttachesAgainWithTimeStandingStill) {
  const std::string out = debug(R"(target remote :PORT
break main
continue
monitor time
x/8x 0x01d00000
monitor time
monitor reset
continue
monitor time
monitor status
detach
target remote :PORT
info registers pc
monitor frobnicate
kill
)");
  EXPECT_TRUE(has(out, R"(Breakpoint 1, main \(\) at .*proyecto\.cpp:\d+\n(?:.*\n)*?Breakpoint 1, main \(\))"))
      << "main entered again after the reset: " << out;
  std::smatch t;
  ASSERT_TRUE(std::regex_search(
      out, t, std::regex(R"(([0-9.]+ s emulated: cycle \d+)[^\n]*\n(?:.*\n)*?([0-9.]+ s emulated: cycle \d+))")))
      << out;
  EXPECT_EQ(t[1], t[2]) << "halted, reading registers: no time passes";
  EXPECT_TRUE(has(out, R"(the board is reset)")) << out;
  EXPECT_TRUE(has(out, R"(pc 0x0c100000 \(main\), ARM state, supervisor mode)")) << out;
  EXPECT_TRUE(has(out, R"(Inferior 1 \(Remote target\) detached)")) << out;
  EXPECT_TRUE(has(out, R"(pc\s+0xc100000\s+0xc100000 <main\(\)>)")) << "attached again where it was left: " << out;
  EXPECT_TRUE(has(out, R"(no monitor command "frobnicate"; "monitor help" lists them)")) << out;
  EXPECT_TRUE(has(sim_err, R"(debugger 127\.0\.0\.1:\d+: detached; the board waits for the next one)")) << sim_err;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

// monitor reg: the fields the firmware wrote, read without taking from the receive FIFO.
TEST_F(GdbClient, MonitorRegDecodesTheFieldsTheFirmwareWrote) {
  const std::string out = debug(R"(target remote :PORT
break lcd_init
continue
monitor reg UCON0
monitor reg URXH0
monitor reg URXH0
monitor reg UFSTAT0
monitor reg UCNO0
monitor help
kill
)",
                                "", "xyz");
  EXPECT_TRUE(has(out, R"(UCON0\s+0x01d00004 = 0x00000005  RX_MODE=1 TX_MODE=1 SEND_BREAK=0 LOOPBACK=0 )")) << out;
  EXPECT_TRUE(has(out, R"((URXH0\s+0x01d00024 = 0x00000078 .*\(UART0\)\n){2}UFSTAT0 .* RX_COUNT=3 )")) << out;
  EXPECT_TRUE(has(out, R"(no register "UCNO0"; close names: UCON0)")) << out;
  EXPECT_TRUE(has(out, R"(monitor reg NAME .*\nmonitor regs DEVICE )")) << out;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

TEST_F(GdbClient, SavesTheBoardAndRestoresItWhileHalted) {
  const std::string out = debug(std::regex_replace(R"(target remote :PORT
break lcd_init
continue
monitor save DIR/lcd_init.snap
monitor time
next
next
print $pc
monitor time
monitor restore DIR/lcd_init.snap
monitor time
maintenance flush register-cache
info registers pc
monitor restore DIR/none.snap
kill
)",
                                                   std::regex("DIR"), dir.string()));
  EXPECT_TRUE(has(out, R"(the board at [0-9.]+ s is in .*/lcd_init\.snap)")) << out;
  const std::string time = R"(([0-9.]+ s emulated: cycle \d+[^\n]*)\n(?:.*\n)*?)";
  std::smatch t;
  ASSERT_TRUE(std::regex_search(out, t, std::regex(time + time + time))) << out;
  EXPECT_NE(t[1], t[2]) << "the board ran on";
  EXPECT_EQ(t[1], t[3]) << "and is back where it was saved";
  EXPECT_TRUE(has(out, R"(the board is back at [0-9.]+ s, from .*/lcd_init\.snap)")) << out;
  EXPECT_TRUE(has(out, R"(pc\s+0x[0-9a-f]+\s+0x[0-9a-f]+ <lcd_init\(\)>)"))
      << "GDB reads the restored registers: " << out;
  EXPECT_TRUE(has(out, R"(.*/none\.snap: no such file)")) << out;
  EXPECT_EQ(sim::frontend::read_snapshot_file(path("lcd_init.snap")).metadata.image_hash,
            sim::frontend::file_hash(FIRMWARE_ELF));
}

// The text between "echo =NAME=" and the next "echo =" line of GDB's output.
std::string section(const std::string& out, const std::string& name) {
  const std::size_t at = out.find("=" + name + "=\n");
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t from = at + name.size() + 3;
  return out.substr(from, out.find("\n=", from) - from);
}

TEST_F(GdbClient, GoesBackToTheLastBreakpointAndStepsBackToTheVeryStateItLeft) {
  const std::string out = debug(R"(target remote :PORT
break lcd_init
continue
echo =forward=\n
info registers
monitor status
echo =\n
break iis_init
continue
reverse-continue
echo =back=\n
info registers
monitor status
echo =\n
stepi 6
echo =ahead=\n
info registers
monitor time
echo =\n
reverse-stepi 6
echo =stepped back=\n
info registers
monitor status
echo =\n
reverse-continue
monitor time
monitor history
kill
)");
  EXPECT_TRUE(has(out, R"(Breakpoint 2, iis_init (?:.*\n)*?Breakpoint 1, lcd_init \(\) at .*lcd\.cpp:\d+)")) << out;
  const std::string forward = section(out, "forward");
  EXPECT_TRUE(has(forward, R"(pc\s+0xc1[0-9a-f]+\s+0xc1[0-9a-f]+ <lcd_init\(\)>)")) << out;
  EXPECT_EQ(section(out, "back"), forward) << "registers, time and instruction count as the first time there";
  EXPECT_EQ(section(out, "stepped back"), forward);
  EXPECT_NE(section(out, "ahead").substr(0, 400), forward.substr(0, 400));
  EXPECT_TRUE(has(out, "\nNo more reverse-execution history.\n(?:.*\n)*?0.000000000 s emulated: cycle 0 at 51.200 MHz"))
      << "no breakpoint before: to power-on, where the history begins: " << out;
  EXPECT_TRUE(has(out, R"(history: from 0.000000 s to 0.000000 s emulated)")) << out;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

TEST_F(GdbClient, GoesBackToTheKeypadHandlersWriteAndOutOfTheHandler) {
  const std::string out = debug(R"(target remote :PORT
break keypad_open
continue
finish
break reproducirMusica
monitor key 0
continue
delete
watch flagTeclado
monitor key 3
continue
next
next
reverse-continue
info registers pc
delete
reverse-finish
x/2i $pc - 4
info registers pc cpsr
kill
)");
  // Forward the write shows after it; backwards at the store that made it, the value before it.
  EXPECT_TRUE(has(out, R"(Old value = 0 '\\000'\nNew value = 4 '\\004'\nisr_keypad \(\))")) << out;
  EXPECT_TRUE(has(
      out,
      R"(Old value = 4 '\\004'\nNew value = 0 '\\000'\n0x[0-9a-f]+ in isr_keypad \(\) at .*proyecto\.cpp:\d+\n\d+\s+flagTeclado = )"))
      << out;
  // Out of the handler: at the ROM monitor's dispatch, the instruction that jumped into it, in IRQ mode.
  EXPECT_TRUE(has(out, R"(=> 0x[0-9a-f]+:\s+pop\s+\{r0, pc\}\npc\s+0x[0-9a-f]{1,5}\s.*\ncpsr\s+0x[0-9a-f]*d2\s)"))
      << out;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

TEST_F(GdbClient, WithoutAHistoryTellsGdbItCannotGoBackwards) {
  const std::string out = debug(R"(target remote :PORT
stepi
python
try:
    gdb.execute("reverse-stepi")
except gdb.error as e:
    print(e)
end
monitor history
kill
)",
                                "--history 0");
  EXPECT_TRUE(has(out, R"(Target remote does not support this command\.)")) << out;
  EXPECT_TRUE(has(out, R"(no history is kept: the simulator was started with --history 0)")) << out;
  EXPECT_EQ(sim_status, 0) << sim_err;
}

}  // namespace
