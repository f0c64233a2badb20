/*
 * Carries out runs as child processes on a pool of threads and turns the way each child ended into
 * a Result. The free carry_out hands out positions in its list to the workers;
 * Campaigner::carry_out prepares one run's directory and script and repeats attempt until it
 * passes or the retries are used up. attempt spawns the simulator, has wait_bounded reap it, and
 * then reads back the log and status file it left. The workers share the counter of positions, the
 * progress counts under a mutex, and a Campaigner that holds only const references.
 */
#include "sim/campaign/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "lib/input_file.h"
#include "lib/whole_file.h"
#include "sim/campaign/generated_script.h"
#include "sim/frontend/shell_word.h"

// Handed to posix_spawn, so the simulator gets this process's environment.
extern char** environ;

namespace campaign {

namespace fs = std::filesystem;

namespace {

struct Ended {
  int status = 0;  // as waitpid gives it
  // Tested before status, which after the kill would usually read as an end by signal.
  bool timed_out = false;
};

// Waits for the child, killing it once `limit` host seconds have passed.
Ended wait_bounded(pid_t pid, double limit) {
  Ended e;
  // The steady clock keeps the limit right when the host's clock is set during a run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  // The descriptor becomes readable when the child ends, which lets poll wait for that and for the
  // deadline at once. The child is not reaped until waitpid below, so its pid cannot pass to
  // another process before the kill.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // A poll result of 0 means the time ran out. An interrupted poll returns -1 with no event
      // set, so the loop goes round with the time left worked out anew.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
        ::kill(pid, SIGKILL);
        e.timed_out = true;
        break;
      }
      if (p.revents) break;
    }
    ::close(fd);
  }
  // Also reaps a child that was just killed, which would otherwise stay a zombie; a wait
  // interrupted by a signal is started again.
  while (::waitpid(pid, &e.status, 0) < 0 && errno == EINTR) {
  }
  return e;
}

// Takes the first line of the log that is neither empty, a warning nor the count of steps carried
// out, and gives "" when there is none.
std::string first_failure(const std::string& log) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find(": warning: ") == std::string::npos &&
        line.find(" steps carried out") == std::string::npos)
      return line;
  return "";
}

// Holds the campaign and settings by reference, so both must outlive it. Its methods change no
// member, which lets the workers call them on one object at the same time.
class Campaigner {
 public:
  Campaigner(const Campaign& c, const Settings& s) : c_(c), s_(s) {}

  Result attempt(const Run& run, const std::string& dir, const std::string& script) {
    std::vector<std::string> args = {
        s_.simulator, fs::absolute(run.image).string(), "--for", std::to_string(c_.seconds), "--script", script};
    if (!run.media.empty()) args.insert(args.end(), {"--media", fs::absolute(run.media).string()});
    if (c_.check_stores) args.push_back("--check-stores");
    for (const auto& t : c_.expect_texts) args.insert(args.end(), {"--expect-text", t});
    for (const auto& t : c_.fail_texts) args.insert(args.end(), {"--fail-text", t});
    Result r;
    // The command is recorded before the options for this attempt's own output files are added, so
    // running it again does not write over them.
    for (const auto& a : args) {
      if (!r.reproduce.empty()) r.reproduce += ' ';
      r.reproduce += sim::frontend::shell_word(a);
    }
    const std::string status = dir + "/status.json", bundle = dir + "/bundle";
    r.log = dir + "/log.txt";
    args.insert(args.end(), {"--status", status, "--uart", dir + "/uart.txt", "--bundle", bundle});
    if (!c_.coverage.empty()) {
      r.coverage = fs::absolute(c_.coverage).string() + "/run-" + std::to_string(run.index) + ".info";
      args.insert(args.end(), {"--coverage", r.coverage});
    }
    // A retry uses the same directory. Without this, an attempt that dies before writing its
    // status would be given the times and bundle of the one before it.
    std::error_code ec;
    fs::remove(status, ec);
    fs::remove_all(bundle, ec);

    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, r.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after descriptor 1 is opened, so that standard error goes to the same log through the
    // same file offset.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number itself and does not report through errno.
    if (failed) {
      r.status = "error";
      r.exit_code = -1;
      r.failure = s_.simulator + ": cannot start it: " + std::strerror(failed);
      return r;
    }
    // Without a wall_limit, a campaign of 30 seconds gets 60 + 10 * 30 = 360 seconds of the host's
    // time.
    const double limit = c_.wall_limit > 0 ? c_.wall_limit : 60 + 10 * c_.seconds;
    const Ended ended = wait_bounded(pid, limit);
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string log;
    try {
      log = inputfile::read_text(r.log, std::size_t{1} << 26);
    } catch (const inputfile::Error&) {
    }
    if (ended.timed_out) {
      r.status = "timeout";
      r.exit_code = -1;
      r.failure = "still running after " + std::to_string(limit) + " s of the host's time (wall_limit); killed";
    } else if (WIFSIGNALED(ended.status)) {
      r.status = "crashed";
      // Numbered as a shell does it: SIGSEGV, 11 on Linux, gives 139.
      r.exit_code = 128 + WTERMSIG(ended.status);
      r.failure = std::string("the simulator ended by signal ") + ::strsignal(WTERMSIG(ended.status));
    } else {
      r.exit_code = WEXITSTATUS(ended.status);
      r.status = r.exit_code == 0 ? "passed" : r.exit_code == 1 ? "failed" : r.exit_code == 3 ? "fault" : "error";
      if (r.exit_code != 0) r.failure = first_failure(log);
    }
    try {
      const auto j = nlohmann::json::parse(inputfile::read_text(status, std::size_t{1} << 24));
      r.emulated_seconds = j.value("seconds", 0.0);
      r.instructions = j.value("instructions", std::uint64_t{0});
      if (j.contains("bundle") && j["bundle"].is_string()) r.bundle = j["bundle"];
    } catch (const std::exception&) {
      // no status: the run did not get as far as the board (bad input) or was killed
    }
    // Names the tracefile only if the run left one.
    if (r.coverage.size() && !fs::exists(r.coverage)) r.coverage.clear();
    return r;
  }

  Result carry_out(const Run& run) {
    char name[32];
    // Run 42 gets run-000042.
    std::snprintf(name, sizeof name, "/run-%06zu", run.index);
    const std::string dir = fs::absolute(s_.out).string() + name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::string script;
    if (run.script.kind == ScriptKind::File) {
      script = fs::absolute(run.script.path).string();
    } else {
      script = dir + "/run.script";
      wholefile::write(
          script, generate_script(run.seed, run.script.presses, run.script.kind == ScriptKind::Fuzz, c_.seconds).text);
    }
    Result r;
    // A retry of 2 allows up to three attempts. Only the last one's result is kept, and a pass
    // after the first attempt becomes "flaky".
    for (unsigned n = 1; n <= 1 + c_.retry; ++n) {
      const bool failed_before = n > 1;
      r = attempt(run, dir, script);
      r.attempts = n;
      if (r.passed()) {
        if (failed_before) r.status = "flaky";
        break;
      }
    }
    // Filled in after the loop, because each attempt returns a new Result.
    r.index = run.index;
    // The whole campaign's number and not this shard's: merge_reports compares it between reports
    // and checks the merged count against it.
    r.runs = s_.total;
    r.campaign = s_.id;
    r.suite = c_.name;
    r.name = run.name();
    r.image = run.image;
    r.image_hash = run.image_hash;
    r.media = run.media;
    r.script = run.script.name();
    r.script_file = script;
    r.seed = run.seed;
    r.repeat = run.repeat;
    return r;
  }

 private:
  const Campaign& c_;
  const Settings& s_;
};

void draw_progress(std::size_t done, std::size_t total, std::size_t failed) {
  const int width = 30;
  // 7 of 20 runs fill 30 * 7 / 20 = 10 places; an empty total shows a full bar.
  const int filled = total ? static_cast<int>(width * done / total) : width;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu runs, %zu failed", std::string(filled, '#').c_str(),
               std::string(width - filled, ' ').c_str(), done, total, failed);
  if (done == total) std::fputs("\n", stderr);
  std::fflush(stderr);
}

}  // namespace

std::vector<Result> carry_out(const Campaign& c, const std::vector<Run>& runs, const std::vector<std::size_t>& mine,
                              const Settings& s) {
  // Sized beforehand: each worker writes only the elements whose positions it drew, so the results
  // need no lock and keep the order of `mine` whichever run ends first.
  std::vector<Result> results(mine.size());
  std::atomic<std::size_t> next{0};
  std::mutex progress;
  std::size_t done = 0, failed = 0;
  Campaigner campaigner(c, s);
  const auto worker = [&] {
    for (std::size_t i; (i = next++) < mine.size();) {
      results[i] = campaigner.carry_out(runs[mine[i]]);
      if (s.progress) {
        const std::lock_guard lock(progress);
        ++done;
        if (!results[i].passed()) ++failed;
        draw_progress(done, mine.size(), failed);
      }
    }
  };
  std::vector<std::thread> threads;
  // No more threads than runs: 8 jobs for 3 runs start 3. With no runs, the one thread finds
  // nothing to draw and ends.
  for (unsigned j = 0; j < std::max(1u, std::min<unsigned>(s.jobs, mine.size())); ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  return results;
}

}  // namespace campaign
