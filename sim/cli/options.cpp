/*
 * Declares the simulator's command line with CLI11, binding each option to a field of Options.
 * Nothing is parsed while these declarations run: values arrive when the app parses its arguments,
 * and a field whose option is absent keeps its initial value. The checks built on the simulator's
 * own parsers accept or refuse the text but leave it as text in the field, to be parsed again
 * where it is used. Order matters: it decides an option's help group, and an option must exist
 * before another names it in excludes.
 */
#include "sim/cli/options.h"

#include "sim/cli/panel_view.h"
#include "sim/frontend/ram_fill.h"
#include "sim/frontend/run_length.h"
#include "sim/frontend/snapshot_options.h"
#include "sim/frontend/vcd_signals.h"

namespace sim::cli {

// The app keeps references into `o`, and two callbacks capture it, so `o` must stay alive and in
// place until parsing is over.
void add_options(CLI::App& app, Options& o) {
  // Each option goes in the group named last before it.
  const auto group = [&](const char* name) { app.option_defaults()->group(name); };

  // A span of emulated time, as --for and --stop-at take it.
  const CLI::Validator run_length_check(
      [](std::string& text) -> std::string {
        // The parser returns either a length or an error message as a string. A CLI11 check
        // reports success as an empty string, so the message is passed on and the length is
        // dropped. The empty description after the function keeps the check from adding text to
        // the help.
        const auto length = sim::frontend::parse_run_length(text);
        return std::holds_alternative<std::string>(length) ? std::get<std::string>(length) : "";
      },
      "");
  // Sets the default group for the options declared from here on, so moving a declaration past the
  // next group call also moves it in the help.
  group("Running");
  app.add_option("FIRMWARE.elf", o.firmware, "the firmware image, an ARM ELF file")->required();
  app.add_option("--for", o.run_for, "stop after SECONDS of emulated time (default: until Ctrl-C)")
      ->check(run_length_check)
      ->type_name("SECONDS");
  app.add_flag("--fast", o.fast, "in a terminal too, run as fast as the host can instead of in real time");
  app.add_flag("--no-skip", o.no_skip,
               "run every pass of the firmware's waiting loops instead of carrying them to the next "
               "event at once (the run is the same, only slower)");
  app.add_flag("--keep-going", o.keep_going,
               "run on after a firmware fault instead of ending the run there with exit status 3");

  group("Inputs");
  app.add_option("--media", o.media,
                 "place the media content DIR/manifest.txt lists (pictures, tracks) in SDRAM before the image starts")
      ->type_name("DIR");
  // Each --load takes one value and TakeAll keeps those of every repeat: "--load a@0x1000 --load
  // b@0x2000" leaves two entries in o.loads, in that order. The text is not checked at this point,
  // so a malformed FILE@ADDRESS gets through parsing.
  app.add_option("--load", o.loads, "place FILE in SDRAM at ADDRESS before the image starts (repeatable)")
      ->type_name("FILE@ADDRESS")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--mic", o.mic, "feed FILE.wav (any rate and channels) to the codec's microphone input")
      ->type_name("FILE.wav");
  app.add_option("--script", o.script,
                 "carry out the timed steps of FILE: presses, UART0 input, waits, expectations, screenshots (see "
                 "docs/scripts.md); not with --web")
      ->type_name("FILE");
  // The pointer is kept for the exclusion of --load near the end of this function.
  auto* restore =
      app.add_option(
             "--restore", o.restore,
             "start from the board saved in FILE (by --snapshot) instead of power-on; the image must be the one "
             "it was saved from, --media (when given) its media; --for counts from the snapshot's instant")
          ->type_name("FILE");
  app.add_option("--ram-fill", o.ram_fill,
                 "what SDRAM holds at power-on outside the image, the media and --load files: zero (default), "
                 "random (the same bytes every run) or a byte such as 0xa5")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Only whether the parse succeeded matters here; o.ram_fill keeps the word or number
            // as typed, "zero" when the option is absent.
            return sim::frontend::parse_ram_fill(text)
                       ? ""
                       : "'" + text + "' is not a fill: zero, random or a byte such as 0xa5";
          },
          ""))
      ->type_name("FILL");

  group("Record and replay");
  app.add_option("--record", o.record,
                 "write every input the board gets from outside (keys, buttons, UART0, the microphone, resets) "
                 "to FILE, an input log, each with its emulated instant")
      ->type_name("FILE");
  // A log brings its own microphone input, so a second source from --mic is refused during
  // parsing.
  app.add_option("--replay", o.replay,
                 "make the inputs of the input log FILE again at their instants, and no others (a script's "
                 "waits, checks and screenshots still run; its presses and UART0 input come from the log)")
      ->type_name("FILE")
      ->excludes("--mic");

  group("Outputs");
  app.add_option("--uart", o.uart, "write UART0's output to FILE (default: standard output; with --web, the page)")
      ->type_name("FILE");
  app.add_option("--status", o.status,
                 "write the board's state to FILE as JSON, at exit and once a second as the run goes")
      ->type_name("FILE");
  app.add_option("--screenshot", o.screenshot, "write what the LCD panel shows at exit to FILE, a 320x240 grey PNG")
      ->type_name("FILE.png");
  app.add_option("--frames", o.frames,
                 "write a PNG into DIR (which must exist) each time the panel's picture changes, named by its "
                 "emulated time")
      ->type_name("DIR");
  app.add_option("--audio-out", o.audio_out,
                 "write what the loudspeaker plays to FILE.wav: the codec's output, 16-bit stereo at the frame rate")
      ->type_name("FILE.wav");
  app.add_option("--iis-out", o.iis_out, "write the values the IIS interface sent to FILE.wav, bit for bit")
      ->type_name("FILE.wav");
  // The pointer lets the three options after it declare that they need --vcd; giving one of them
  // alone is then a parse error instead of being silently ignored.
  auto* vcd = app.add_option("--vcd", o.vcd,
                             "write the board's wires to FILE, a value change dump in picoseconds (GTKWave, PulseView, "
                             "sigrok-cli): interrupts, ports, UART0's bits, the LCD syncs, the IIS lines if named")
                  ->type_name("FILE");
  // The initial "default" in Options does not count as giving the option, so neither this check
  // nor the need for --vcd applies to it. An empty error from select_vcd_signals means that the
  // list was accepted.
  app.add_option("--vcd-signals", o.vcd_signals,
                 "the --vcd signals, comma-separated names or blocks, 'default' (all but the IIS lines), 'all'; "
                 "'--vcd-signals help' lists them")
      ->check(CLI::Validator([](std::string& text) { return sim::frontend::select_vcd_signals(text).error; }, ""))
      ->type_name("LIST")
      ->needs(vcd);
  app.add_option("--vcd-from", o.vcd_from, "begin the --vcd file at SECONDS from power-on")
      ->check(run_length_check)
      ->type_name("SECONDS")
      ->needs(vcd);
  // The range is 1 to 1048576, so 0 cannot be used to mean "no limit".
  app.add_option("--vcd-max-mb", o.vcd_max_mb, "stop the --vcd file at MB (default 1024)")
      ->type_name("MB")
      ->check(CLI::Range(1u, 1u << 20))
      ->needs(vcd);

  app.add_option("--snapshot", o.snapshots,
                 "save the whole board to FILE when its emulated clock reaches SECONDS from power-on (repeatable)")
      ->type_name("SECONDS:FILE")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // This tests the SECONDS:FILE form of each value; the pieces are thrown away and
            // o.snapshots holds the original strings, in the order given.
            const auto parsed = sim::frontend::parse_snapshot_option(text);
            return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "";
          },
          ""))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  group("Checks");
  app.add_option("--expect-text", o.expect_texts, "exit 1 unless UART0 sends TEXT during the run (repeatable)")
      ->type_name("TEXT");
  // Unlike --expect-text, which can be judged only over the run as a whole, a match here ends the
  // run at that point. Both lists may be filled at once.
  app.add_option("--fail-text", o.fail_texts, "stop with exit 1 as soon as UART0 sends TEXT (repeatable)")
      ->type_name("TEXT");
  app.add_flag("--no-bundle", o.no_bundle,
               "leave no failure bundle (SCRIPT.failure/: what reopens a failing script run at its failing "
               "instant, see docs/scripts.md)");
  // A directory for the bundle contradicts asking for none, so the pair is refused. An empty
  // o.bundle stands for the place beside the script.
  app.add_option("--bundle", o.bundle,
                 "leave a failing script run's failure bundle in DIR instead of SCRIPT.failure/ beside the script "
                 "(a campaign keeps one per run)")
      ->type_name("DIR")
      ->excludes("--no-bundle");
  app.add_flag("--check-stores", o.check_stores,
               "report every store into the image's code and read-only data or the media, and exit 1 after one");

  group("Debugging and traces");
  // The braces give the value a bare flag stores: --gdb puts "1234" in o.gdb_port, --gdb=5555 puts
  // "5555", and an empty string means that no server was asked for. A flag does not take the word
  // after it, so in "--gdb 5555" the number would be read as the positional firmware argument. The
  // port is not checked here.
  app.add_flag("--gdb{1234}", o.gdb_port,
               "listen for GDB's remote protocol on PORT (default 1234), on 127.0.0.1 unless --gdb-listen; "
               "connect with: gdb-multiarch FIRMWARE.elf -ex 'target remote :PORT'; not with --web")
      ->type_name("[=PORT]");
  app.add_option("--gdb-listen", o.gdb_listen, "the address the GDB server listens on (default 127.0.0.1)")
      ->type_name("ADDRESS");
  app.add_flag("--gdb-wait", o.gdb_wait,
               "hold the board at power-on, and whenever no debugger is attached, until one attaches");
  // Only o.stop_at is written; o.gdb_wait keeps its own value, so code that reads the options must
  // treat a non-empty stop_at as a request to wait as well.
  app.add_option("--stop-at", o.stop_at,
                 "run to SECONDS from power-on (the instant a failure bundle names) and hold the board there "
                 "until a debugger attaches (implies --gdb-wait)")
      ->check(run_length_check)
      ->type_name("SECONDS");
  // The upper bound, 86400, is one day. 0 is inside the range because it turns history off,
  // whereas --history-memory below starts at 1 and cannot do so.
  app.add_option("--history", o.history_seconds,
                 "with --gdb or --web: keep SECONDS of the board's past in memory for reverse-stepi and "
                 "reverse-continue, or the page's going back (default 60; 0: none)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
  app.add_option("--history-memory", o.history_mb,
                 "at most MB of memory for --history; the oldest checkpoints go first (default 256)")
      ->type_name("MB")
      ->check(CLI::Range(1u, 65536u));
  app.add_option("--trace", o.trace, "write every device register access to FILE, a tab-separated line each")
      ->type_name("FILE");
  // A term that drops begins with '-', which as a separate word would look like another option,
  // hence the '=' in the help's examples. TakeAll keeps the terms of every repeat in order, and
  // that order counts because the first term decides what the filter starts from.
  app.add_option("--trace-filter", o.trace_filters,
                 "keep (+NAME) or drop (-NAME) registers or whole devices in the --trace file, comma-separated "
                 "(repeatable): from nothing when the first term keeps, from everything when it drops "
                 "(--trace-filter=-UFSTAT0, --trace-filter=+IIS,+BDMA); a register's own term beats its device's")
      ->type_name("TERMS")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trace-exceptions", o.trace_exceptions,
                 "write every exception taken and every return from one to FILE (kind, PC, function, mode, "
                 "return address)")
      ->type_name("FILE");
  app.add_option("--profile", o.profile,
                 "write where the firmware's cycles went, by call stack, to FILE in the collapsed-stack format "
                 "(flamegraph.pl, speedscope), and a summary to standard output at the end")
      ->type_name("FILE");
  app.add_flag("--profile-lines", o.profile_lines,
               "name the innermost frame of each --profile stack with its source line too, from the image's "
               "DWARF line table: iis_playwav (iis.cpp:74)");
  // The file name and the optional range or symbol stay together in one string, and nothing here
  // tests the part after '@'.
  app.add_option("--trace-insns", o.trace_insns,
                 "write each instruction executed to FILE (address, function+offset, encoding), only those in "
                 "START-END or in SYMBOL when given")
      ->type_name("FILE[@START-END|@SYMBOL]");
  // This option and the two that need it fill the fields of o.trace_events directly, which is the
  // options type of the trace writer itself.
  auto* trace_events = app.add_option("--trace-events", o.trace_events.path,
                                      "write a timeline of the board to FILE, trace-event JSON for Perfetto or "
                                      "chrome://tracing, in emulated time (see docs/trace-events.md)")
                           ->type_name("FILE");
  app.add_option_function<std::string>(
         "--trace-events-for",
         [&o](const std::string& text) {
           // std::get is sound here because CLI11 runs the check below before this callback.
           // Without that check a malformed window would throw bad_variant_access instead of
           // giving a usage error.
           o.trace_events.window = std::get<sim::frontend::TraceWindow>(sim::frontend::parse_trace_window(text));
         },
         "trace only SECONDS of emulated time, from power-on or from START (default: the whole run)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const auto parsed = sim::frontend::parse_trace_window(text);
            return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "";
          },
          ""))
      ->type_name("[START+]SECONDS")
      ->needs(trace_events);
  // The value is widened to 64 bits before the shift: 256 becomes 268435456 bytes, and the largest
  // one allowed, 65536, becomes 2 to the power 36, which 32 bits cannot hold.
  app.add_option_function<unsigned>(
         "--trace-events-max", [&o](unsigned mb) { o.trace_events.cap_bytes = std::uint64_t{mb} << 20; },
         "end the --trace-events file before it grows past MB (default 256)")
      ->type_name("MB")
      ->check(CLI::Range(1u, 65536u))
      ->needs(trace_events);
  app.add_option("--coverage", o.coverage,
                 "write the firmware's source lines and functions the run executed, and how often, to FILE.info, "
                 "an LCOV tracefile (lcov -a adds runs up, genhtml draws the report)")
      ->type_name("FILE.info");

  group("The page");
  // As with --gdb, the bare flag stores the number in braces, "8040", and another port has to be
  // attached with '='. An empty o.web means no page. The pointer is kept for the needs below and
  // for the exclusions at the end.
  auto* web = app.add_flag("--web{8040}", o.web,
                           "serve the board as a page in a browser, on PORT (default 8040; 0: any free port), "
                           "the board held at power-on until the first page connects; not with --script, --panel "
                           "or the --gdb options")
                  ->check(CLI::Validator(
                      [](std::string& text) -> std::string {
                        // The length is limited before std::stoi runs, so it sees at most 99999
                        // and cannot overflow. The digit test refuses signs and spaces, which stoi
                        // would accept. 65535 passes, 65536 does not.
                        const bool digits = !text.empty() && text.size() <= 5 &&
                                            text.find_first_not_of("0123456789") == std::string::npos;
                        return digits && std::stoi(text) <= 65535 ? "" : "'" + text + "' is not a port: 0 to 65535";
                      },
                      ""))
                  ->type_name("[=PORT]");
  // The address already set in Options does not count as giving the option, so a run without --web
  // is not refused for it.
  app.add_option("--web-listen", o.web_listen,
                 "with --web, listen on ADDRESS, an IP address or a name such as localhost (default 127.0.0.1: this "
                 "machine only)")
      ->type_name("ADDRESS")
      ->needs(web);
  app.add_flag("--web-no-wait", o.web_no_wait,
               "with --web, start the board at once instead of holding it at power-on until a page connects")
      ->needs(web);

  group("The terminal");
  // The allowed words come from panel_view_mode_names, so a new mode needs no change to the check,
  // only to this help text.
  app.add_option("--panel", o.panel,
                 "the LCD panel in an interactive terminal: auto (every pixel where the terminal is large enough, "
                 "else the text on it), text, compact, full or off; not with --web")
      ->check(command_line::one_of("panel mode", sim::cli::panel_view_mode_names()))
      ->type_name("MODE");

  // A snapshot brings its own SDRAM contents, so placing extra files by --load is refused together
  // with --restore; --media is still allowed.
  restore->excludes("--load");
  // excludes looks a name up among the options declared so far and throws if it is missing.
  // --panel comes after --web, so this loop has to stay below both; an option renamed above must
  // be renamed here too.
  for (const char* other :
       {"--script", "--panel", "--gdb", "--gdb-listen", "--gdb-wait", "--snapshot", "--replay", "--stop-at"})
    web->excludes(other);
  // These numbers are promises to scripts that call the program; this text only describes them, so
  // a change to the statuses must be made here as well.
  app.footer(
      "Exit status:\n"
      "  0 the run ended as asked\n"
      "  1 an expectation failed (--expect-text, --fail-text, a script's check or wait)\n"
      "  2 bad input (an option, the image, a media item, a script line) or an output that could not be written\n"
      "  3 the firmware faulted: a data or prefetch abort, an undefined instruction, an access where no device "
      "answers, a catching handler entered or an exception that reached the ROM monitor (the run ends there with a "
      "line naming the fault, the PC and its function, unless --keep-going)");
}

}  // namespace sim::cli
