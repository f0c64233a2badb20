/*
 * Charges a board's emulated cycles to call stacks and turns them into a collapsed-stack file and
 * a short summary. Constructing a Profile opens the file and hooks one CallStack to three sources:
 * the CPU's flow observer, the board's exceptions and the clock gate for IDLE mode. finish()
 * charges the last stretch, unhooks the CPU and writes collapsed(); summary() reads the same
 * CallStack nodes, whose addresses FunctionTable turns into names. The exception and gate
 * listeners are not removed here, so they reach the Profile through self_, a shared pointer that
 * is nulled at the end.
 */
#include "sim/frontend/profile.h"

#include <algorithm>
#include <cinttypes>
#include <map>
#include <set>
#include <stdexcept>

#include "sim/board/hardware.h"
#include "sim/frontend/demangled.h"
#include "sim/frontend/trace_writer.h"

namespace sim::frontend {

// Symbols without a size cover no address and are left out. Bit 0 of a function symbol marks Thumb
// code on ARM and is cleared: value 0x0c001235 with size 0x20 covers 0x0c001234 up to, not
// including, 0x0c001254.
FunctionTable::FunctionTable(const ElfImage& image) {
  for (const auto& [name, s] : image.symbols)
    if (s.function && s.size) functions_.push_back({s.value & ~1u, (s.value & ~1u) + s.size, demangled_name(name)});
  // Both lookups are binary searches and need the order by start. Of several symbols with one
  // start the longest comes first, and name() returns that one.
  std::sort(functions_.begin(), functions_.end(), [](const Function& a, const Function& b) {
    return a.start < b.start || (a.start == b.start && a.end > b.end);
  });
}

std::optional<std::uint32_t> FunctionTable::start_of(std::uint32_t address) const {
  // Finds the first function that starts after the address; the one before it is the last that
  // starts at or below it.
  auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                             [](std::uint32_t a, const Function& f) { return a < f.start; });
  if (it == functions_.begin()) return std::nullopt;
  --it;
  // The end is exclusive, so an address in a gap between two functions belongs to neither.
  if (address >= it->end) return std::nullopt;
  return it->start;
}

std::string FunctionTable::name(std::uint32_t start) const {
  auto it = std::lower_bound(functions_.begin(), functions_.end(), start,
                             [](const Function& f, std::uint32_t a) { return f.start < a; });
  // Only an exact start matches; an address inside a function has to go through start_of() first.
  if (it != functions_.end() && it->start == start) return it->name;
  char at[16];
  std::snprintf(at, sizeof at, "0x%08" PRIx32, start);
  return at;
}

Profile::Profile(const std::string& path, Board& board, const ElfImage& image)
    : path_(path),
      f_(open_output(path)),
      board_(board.debugger()),
      functions_(image),
      self_(std::make_shared<Profile*>(this)) {
  Cpu& cpu = board_.cpu();
  // The CallStack has to exist before the hooks below are set, because their callbacks use stack_
  // without a check.
  stack_ = std::make_unique<CallStack>([this](std::uint32_t a) { return functions_.start_of(a); }, cpu.pc(),
                                       board_.now(), cpu.instructions());
  cpu.observe_flow(this);
  // The listener keeps its own copy of the shared pointer and not `this`, so a call after the
  // Profile is gone finds null and does nothing.
  board_.on_exception([self = self_](Exception e, std::uint32_t at) {
    if (Profile* p = *self) p->stack_->exception(e, at, p->board_.now(), p->board_.cpu().instructions());
  });
  board.hardware().parts().clock_power.gate_line(clk::Idle).on_change([self = self_](bool on) {
    if (Profile* p = *self)
      p->stack_->idle(on, p->board_.cpu().current_instruction(), p->board_.now(), p->board_.cpu().instructions());
  });
}

// Without a finish() before it, the file is closed with no stacks written. While still following,
// this uses the board, which must then outlive the Profile.
Profile::~Profile() {
  *self_ = nullptr;
  if (following_) board_.cpu().stop_observing_flow(this);
  if (f_) std::fclose(f_);
}

void Profile::flow(const cpu::Arm7tdmi::Flow& f) { stack_->flow(f); }
void Profile::waited(const cpu::Arm7tdmi::Wait& w) { stack_->waited(w); }

void Profile::finish() {
  if (following_) {
    // The cycles since the last event are on no stack yet; without this the lines would add up to
    // less than the run.
    stack_->charge(board_.now(), board_.cpu().instructions(), board_.cpu().pc());
    board_.cpu().stop_observing_flow(this);
    *self_ = nullptr;
    following_ = false;
  }
  const std::string text = collapsed();
  // Both results are kept so that the file is closed even after a short write. fclose flushes the
  // buffer, so a full disk may show only there. f_ is nulled before the throw, which keeps the
  // destructor from closing it twice; finish() can therefore run only once.
  const bool ok = std::fwrite(text.data(), 1, text.size(), f_) == text.size();
  const bool closed = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!ok || !closed) throw std::runtime_error(path_ + ": the profile could not be written whole");
}

std::string frame_name(const CallStack::Frame& f, const FunctionTable& functions) {
  switch (f.kind) {
    case CallStack::Kind::Function: return functions.name(f.address);
    // An exception's frame carries the exception's number in its address field.
    case CallStack::Kind::Exception: return std::string("[") + exception_name(static_cast<Exception>(f.address)) + "]";
    case CallStack::Kind::Waiting: return "waiting in " + functions.name(f.address);
    case CallStack::Kind::Deeper: return "[deeper]";
    case CallStack::Kind::Idle: return "[idle]";
    // The root has no name; the loops over the nodes start at 1 and leave it out.
    case CallStack::Kind::Root: break;
  }
  return "";
}

void Profile::name_lines(const std::string& image_path) {
  lines_ = std::make_unique<LineTable>(LineTable::load(image_path));
  stack_->keep_addresses();
}

std::string Profile::line_at(std::uint32_t address) const {
  const LineTable::Line* l = lines_->find(address);
  if (!l) return "";
  const std::string& file = lines_->file(*l);
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  return " (" + file.substr(file.rfind('/') + 1) + ":" + std::to_string(l->line) + ")";
}

std::string Profile::collapsed() const {
  const auto& nodes = stack_->nodes();
  std::vector<std::string> paths(nodes.size());
  for (std::size_t i = 1; i < nodes.size(); ++i)  // a parent comes before its children
    paths[i] =
        (nodes[i].parent ? paths[nodes[i].parent] + ';' : std::string()) + frame_name(nodes[i].frame, functions_);
  // Keyed by the text, so nodes whose paths read the same add up in one line, and the output comes
  // out sorted.
  std::map<std::string, std::uint64_t> stacks;
  if (lines_) {
    for (const CallStack::At& a : stack_->by_address()) {
      const CallStack::Kind kind = nodes[a.node].frame.kind;
      const bool code = kind == CallStack::Kind::Function || kind == CallStack::Kind::Waiting;
      stacks[paths[a.node] + (code ? line_at(a.address) : "")] += a.cycles.count();
    }
  } else {
    for (std::size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i].cycles != Cycles{}) stacks[paths[i]] += nodes[i].cycles.count();
  }
  std::string out;
  for (const auto& [stack, cycles] : stacks) out += stack + ' ' + std::to_string(cycles) + '\n';
  return out;
}

std::string Profile::summary() const {
  const auto& nodes = stack_->nodes();
  const double total = static_cast<double>(stack_->cycles().count());
  std::map<std::string, std::uint64_t> self, with_callees;
  std::uint64_t waiting = 0, idle = 0, loop_total = 0, loop_waiting = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const CallStack::Node& n = nodes[i];
    const std::uint64_t c = n.cycles.count();
    if (!c) continue;
    if (n.frame.kind == CallStack::Kind::Waiting) waiting += c;
    if (n.frame.kind == CallStack::Kind::Idle) idle += c;
    self[frame_name(n.frame, functions_)] += c;
    std::set<std::string> seen;  // a recursive function counts once per stack
    bool in_loop = false;
    // Climbs to the root, whose index 0 ends the walk. A cycle goes to each function on its stack,
    // so the shares with callees can total more than 100%.
    for (std::uint32_t a = static_cast<std::uint32_t>(i); a; a = nodes[a].parent) {
      const std::string name = frame_name(nodes[a].frame, functions_);
      // Matched at any depth, so the time of what the loop calls counts as the loop's too.
      if (nodes[a].frame.kind == CallStack::Kind::Function && name == audio_loop_) in_loop = true;
      if (seen.insert(name).second) with_callees[name] += c;
    }
    if (in_loop) {
      loop_total += c;
      if (n.frame.kind == CallStack::Kind::Waiting || n.frame.kind == CallStack::Kind::Idle) loop_waiting += c;
    }
  }
  auto top = [&](const std::map<std::string, std::uint64_t>& by) {
    std::vector<std::pair<std::uint64_t, std::string>> v;
    for (const auto& [name, c] : by) v.push_back({c, name});
    // Ties go by name, which keeps the order repeatable.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < 5; ++i) {
      char share[32];
      std::snprintf(share, sizeof share, " %.1f%%", total ? 100.0 * static_cast<double>(v[i].first) / total : 0.0);
      s += (i ? ", " : "") + v[i].second + share;
    }
    return s;
  };
  char line[512];
  std::string out;
  std::snprintf(line, sizeof line, "profile: %" PRIu64 " cycles, %" PRIu64 " instructions, %zu stacks in %s\n",
                stack_->cycles().count(), stack_->instructions(), nodes.size() - 1, path_.c_str());
  out += line;
  out += "profile: most cycles in the function itself: " + top(self) + "\n";
  out += "profile: most cycles with its callees: " + top(with_callees) + "\n";
  const auto share = [total](std::uint64_t c) { return total ? 100.0 * static_cast<double>(c) / total : 0.0; };
  std::snprintf(line, sizeof line,
                "profile: waiting %.1f%% of the cycles: %.1f%% in waiting loops skipped at once, %.1f%% in IDLE mode\n",
                share(waiting + idle), share(waiting), share(idle));
  out += line;
  if (loop_total) {
    // With 400 cycles in the loop, 300 of them waiting, the work is 4096 * 100 / 400 = 1024 cycles
    // a frame, which leaves a headroom of 3072, or 75%.
    const double work = static_cast<double>(kIisFrameCycles) * static_cast<double>(loop_total - loop_waiting) /
                        static_cast<double>(loop_total);
    std::snprintf(line, sizeof line,
                  "profile: audio loop %s: %.0f cycles of work per IIS frame of %u, headroom %.0f (%.1f%%), over %.0f "
                  "frames\n",
                  audio_loop_.c_str(), work, kIisFrameCycles, kIisFrameCycles - work,
                  100.0 * (kIisFrameCycles - work) / kIisFrameCycles,
                  static_cast<double>(loop_total) / kIisFrameCycles);
    out += line;
  }
  return out;
}

}  // namespace sim::frontend
