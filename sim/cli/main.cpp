// s3cev40-sim: runs a firmware image on the simulated S3CEV40 board.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/cli/microphone.h"
#include "sim/cli/status_writer.h"
#include "sim/cli/terminal.h"
#include "sim/cli/trace_writer.h"
#include "sim/cli/wav_writer.h"
#include "sim/core/board.h"

namespace {

struct Options {
  std::string firmware;
  double seconds = 0;  // 0: until the user quits (interactive) or for ever
  std::string uart, trace, status;
  std::string audio_out, iis_out, mic;
  bool fast = false;
};

constexpr int kBadInput = 2;

int run(const Options& o) {
  using namespace sim;
  Board board;
  ElfImage image;
  try {
    image = load_elf(o.firmware);
    board.load(image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  std::FILE* uart = stdout;
  if (!o.uart.empty() && !(uart = std::fopen(o.uart.c_str(), "wb"))) {
    std::perror(("s3cev40-sim: " + o.uart).c_str());
    return kBadInput;
  }
  board.on_uart([uart](std::uint8_t c) {
    std::fputc(c, uart);
    if (uart == stdout) std::fflush(stdout);
  });
  std::unique_ptr<cli::TraceWriter> trace;
  try {
    if (!o.trace.empty()) {
      trace = std::make_unique<cli::TraceWriter>(o.trace);
      board.set_trace([&trace](const TraceRecord& r) { trace->write(r); });
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  std::unique_ptr<cli::LoudspeakerWriter> loudspeaker;
  std::unique_ptr<cli::IisStreamWriter> iis_stream;
  std::shared_ptr<cli::MicrophoneFile> microphone;
  try {
    if (!o.audio_out.empty()) {
      loudspeaker = std::make_unique<cli::LoudspeakerWriter>(o.audio_out);
      board.on_audio([&loudspeaker](const StereoFrame& f, std::uint64_t picos, double rate) {
        loudspeaker->frame(f, picos, rate);
      });
    }
    if (!o.iis_out.empty()) {
      iis_stream = std::make_unique<cli::IisStreamWriter>(o.iis_out);
      board.on_iis_frame([&iis_stream](const IisFrame& f) { iis_stream->frame(f); });
    }
    if (!o.mic.empty()) {
      microphone = std::make_shared<cli::MicrophoneFile>(o.mic);
      board.set_microphone([microphone](std::uint64_t n, double rate) { return microphone->at(n, rate); });
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  board.power_on();
  // In a terminal the board runs in real time and typed keys reach UART0; otherwise
  // as fast as it can, with whatever arrives on standard input sent to UART0.
  const bool paced = cli::Terminal::interactive() && !o.fast;
  cli::Terminal terminal;
  if (paced && o.seconds <= 0)
    std::fprintf(stderr, "s3cev40-sim: running %s; UART0 below; Ctrl-C quits\n", o.firmware.c_str());
  cli::Pacer pacer(0);
  constexpr double kSlice = 0.01;
  const double end = o.seconds > 0 ? o.seconds : std::numeric_limits<double>::infinity();
  while (!cli::Terminal::quit_requested() && board.seconds() < end) {
    for (char c : terminal.typed()) board.uart0().receive(static_cast<std::uint8_t>(c));
    board.run_for_seconds(std::min(kSlice, end - board.seconds()));
    if (paced) pacer.wait_for(board.seconds());
  }

  if (uart != stdout) std::fclose(uart);
  loudspeaker.reset();
  iis_stream.reset();
  if (!o.status.empty()) {
    try {
      cli::write_status(o.status, board.status());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Runs a firmware image on the simulated Embest S3CEV40 board (S3C44B0X)."};
  app.add_option("FIRMWARE.elf", o.firmware, "the firmware image, an ARM ELF file")->required()->type_name("FILE");
  app.add_option("--for", o.seconds, "stop after SECONDS of emulated time (default: until Ctrl-C)")
      ->check(CLI::PositiveNumber)
      ->type_name("SECONDS");
  app.add_option("--uart", o.uart, "write UART0's output to FILE (default: standard output)")->type_name("FILE");
  app.add_option("--trace", o.trace, "write every device register access to FILE, a tab-separated line each")
      ->type_name("FILE");
  app.add_option("--status", o.status, "write the board's state at exit to FILE as JSON")->type_name("FILE");
  app.add_option("--audio-out", o.audio_out,
                 "write what the loudspeaker plays to FILE.wav: the codec's output, 16-bit stereo at the frame rate")
      ->type_name("FILE.wav");
  app.add_option("--iis-out", o.iis_out, "write the values the IIS interface sent to FILE.wav, bit for bit")
      ->type_name("FILE.wav");
  app.add_option("--mic", o.mic, "feed FILE.wav (any rate and channels) to the codec's microphone input")
      ->type_name("FILE.wav");
  app.add_flag("--fast", o.fast, "in a terminal too, run as fast as the host can instead of in real time");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "s3cev40-sim: %s (see --help)\n", e.what());
    return kBadInput;
  }
  return run(o);
}
