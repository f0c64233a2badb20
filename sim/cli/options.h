// The command line of s3cev40-sim: what each option holds once parsed, and the options
// themselves, by group, with their checks and help (docs/running.md lists them).
#pragma once
#include <string>
#include <vector>

#include "lib/command_line.h"
#include "sim/frontend/trace_events.h"

namespace sim::cli {

struct Options {
  std::string firmware;
  std::string run_for;  // --for, checked: parse_run_length; empty: until the user quits (interactive) or for ever
  std::string uart, trace, status, script;
  std::vector<std::string> trace_filters;
  std::string trace_exceptions, trace_insns;
  sim::frontend::TraceEvents::Options trace_events;
  std::string profile;  // --profile FILE
  bool profile_lines = false;
  std::string coverage;  // --coverage FILE.info
  std::string gdb_port;  // "": no GDB server
  std::string gdb_listen;
  bool gdb_wait = false;
  double history_seconds = 60;  // --history: how far back GDB or the page may go (0: no history)
  unsigned history_mb = 256;    // --history-memory
  bool keep_going = false;
  std::vector<std::string> expect_texts, fail_texts;
  std::string audio_out, iis_out, mic;
  bool fast = false;
  bool check_stores = false;
  bool no_skip = false;
  std::string screenshot, frames;
  std::vector<std::string> loads;
  std::string media;
  std::string panel = "auto", ram_fill = "zero";
  std::string web;  // --web: the board's page on this port ("" without --web)
  std::string web_listen = "127.0.0.1";
  bool web_no_wait = false;
  std::vector<std::string> snapshots;  // --snapshot SECONDS:FILE
  std::string restore;
  std::string record, replay;
  std::string stop_at;  // --stop-at SECONDS
  bool no_bundle = false;
  std::string bundle;                                  // --bundle DIR: "" for SCRIPT.failure beside the script
  std::string vcd, vcd_signals = "default", vcd_from;  // --vcd FILE, --vcd-signals LIST, --vcd-from SECONDS
  unsigned vcd_max_mb = 1024;
};

// Declares every option of `app` into `o`, with the groups --help shows, the options that
// exclude each other and the exit statuses' footer.
void add_options(CLI::App& app, Options& o);

}  // namespace sim::cli
