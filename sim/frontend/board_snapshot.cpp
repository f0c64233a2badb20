/*
 * Turns a board's saved state into the named sections of a snapshot file and back. On the way out,
 * machine_sections copies plain structs and memories byte for byte, while state holding strings,
 * optionals or vectors goes field by field through Writer. On the way in, machine_state looks up
 * each section by name, checks its size or reads it through Reader, and throws SnapshotError on a
 * mismatch. Both directions walk part_entries by index beside the parts' own list, so the two
 * orders must agree. restore_board touches the board only once the whole state has been decoded.
 */
#include "sim/frontend/board_snapshot.h"

#include <cstring>
#include <set>
#include <type_traits>

#include "lib/build_info.h"
#include "sim/board/parts.h"
#include "sim/board/runner_snapshot.h"
#include "sim/board/s3cev40.h"

namespace sim::frontend {

namespace {

// The size of a part's plain state in this build: its state struct's, for the parts
// built on one; the size of what it saves for the one that saves a struct of its own
// (the LCD panel), which is always the same.
template <class S>
constexpr std::size_t plain_state_size(const DeviceWithState<S>*) {
  return sizeof(S);
}
template <class S>
constexpr std::size_t plain_state_size(const PartWithState<S>*) {
  return sizeof(S);
}
// The fallback: overload resolution prefers a conversion to a base class pointer over one to void
// pointer, so a part built on neither state template lands here and gets 0.
constexpr std::size_t plain_state_size(const void*) { return 0; }

struct PartEntry {
  const char* name;
  std::size_t plain;    // 0: whatever the part saves, of a constant size
  bool holds_contacts;  // what it saves after its plain state is the contact changes asked for
};

// Every part with state, in the order Hardware::stateful() holds them.
std::vector<PartEntry> part_entries() {
  // The parts list macro expands the entry macro once per part, and parts not derived from
  // Stateful add nothing. The null pointer only selects an overload by its type and is not
  // dereferenced.
  std::vector<PartEntry> out;
#define SIM_PART_ENTRY(Type, name, arguments, where)                           \
  if constexpr (std::is_base_of_v<Stateful, Type>)                             \
    out.push_back({#name, plain_state_size(static_cast<const Type*>(nullptr)), \
                   std::is_same_v<Type, Keypad> || std::is_same_v<Type, PushButtons>});
  SIM_S3CEV40_PARTS(SIM_PART_ENTRY)
#undef SIM_PART_ENTRY
  return out;
}

class Writer {
 public:
  // Low byte first, whatever the host's own order: number(0x1234, 2) appends 0x34, then 0x12. Bits
  // above the given count of bytes are dropped.
  void number(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
  }
  // The length goes first, in four bytes, so that Reader::text knows where the string ends; the
  // characters may then include zeros.
  void text(const std::string& s) {
    number(s.size(), 4);
    out.insert(out.end(), s.begin(), s.end());
  }
  void optional_text(const std::optional<std::string>& s) {
    number(s.has_value(), 1);
    if (s) text(*s);
  }
  std::vector<std::uint8_t> out;
};

// A section's bytes, read with every step bounded by what is left of it.
class Reader {
 public:
  // Keeps references only, so the section and the file name must outlive the reader.
  Reader(const SnapshotSection& s, const std::string& file) : s_(s), file_(file) {}
  std::uint64_t number(int bytes) {
    need(static_cast<std::size_t>(bytes));
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{s_.bytes[at_++]} << (8 * i);
    return v;
  }
  // Only 0 and 1 are ever written for a flag, so another value means the bytes are not what the
  // reader takes them for.
  bool flag() {
    const std::uint64_t v = number(1);
    if (v > 1) refuse("a flag of " + std::to_string(v));
    return v == 1;
  }
  std::string text() {
    // The length comes from the file: need() holds it against the bytes left before the string is
    // built, so a huge one is refused rather than allocated or read past the end.
    const std::size_t n = number(4);
    need(n);
    std::string t(s_.bytes.begin() + static_cast<std::ptrdiff_t>(at_),
                  s_.bytes.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return t;
  }
  std::optional<std::string> optional_text() {
    if (!flag()) return std::nullopt;
    return text();
  }
  // Called after the last field: leftover bytes show that the section was written with another
  // layout, even though each field could be read.
  void finish() const {
    const std::size_t left = s_.bytes.size() - at_;
    if (left) refuse(std::to_string(left) + (left == 1 ? " byte" : " bytes") + " after its end");
  }
  [[noreturn]] void refuse(const std::string& why) const {
    throw SnapshotError(file_, "corrupt: section \"" + s_.name + "\": " + why);
  }

 private:
  void need(std::size_t n) const {
    // Compares with what is left instead of adding n to at_, which could wrap for a large n. The
    // subtraction cannot go below zero, since at_ advances only over bytes already checked here.
    if (n > s_.bytes.size() - at_) refuse("shorter than what it holds");
  }
  const SnapshotSection& s_;
  const std::string& file_;
  std::size_t at_ = 0;
};

// The object's memory as it stands, padding included, so T must be trivially copyable and the
// section's length is sizeof(T) in the build that wrote it. copied() is the inverse.
template <class T>
std::vector<std::uint8_t> bytes_of(const T& v) {
  std::vector<std::uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &v, sizeof(T));
  return out;
}

// The order and widths here are the format: read_scheduler takes the fields back in the same
// sequence, so a change to one needs the same change in the other.
std::vector<std::uint8_t> scheduler_bytes(const Scheduler::State& s) {
  Writer w;
  w.number(s.now.count(), 8);
  w.number(s.seq, 8);
  w.number(s.slots.size(), 4);
  for (const Scheduler::Slot& slot : s.slots) {
    w.number(slot.when.count(), 8);
    w.number(slot.seq, 8);
    w.number(slot.picos.count(), 8);
    w.number(slot.in_picos, 1);
  }
  // The move is needed: out is a member of w, not a local variable, so a plain return would copy
  // the vector.
  return std::move(w.out);
}

std::vector<std::uint8_t> records_bytes(const Hardware::Records& r) {
  Writer w;
  w.optional_text(r.catching_handler);
  w.optional_text(r.monitor_report);
  w.number(r.main_returned, 1);
  w.number(static_cast<std::uint32_t>(r.resets), 4);
  return std::move(w.out);
}

// Each of the three optional parts is led by a flag byte, and an absent one takes that single
// byte. With nothing recorded the section is three zero bytes.
std::vector<std::uint8_t> faults_bytes(const FaultLog::State& f) {
  Writer w;
  w.number(f.first.has_value(), 1);
  if (f.first) {
    w.number(static_cast<std::uint32_t>(f.first->kind), 1);
    w.number(f.first->pc, 4);
    w.text(f.first->report);
    w.number(f.first->picos.count(), 8);
  }
  w.number(f.last_exception.has_value(), 1);
  if (f.last_exception) {
    w.number(static_cast<std::uint32_t>(f.last_exception->first), 4);
    w.number(f.last_exception->second, 4);
  }
  w.number(f.failed.has_value(), 1);
  if (f.failed) {
    w.number(f.failed->first, 4);
    w.number(f.failed->second, 1);
  }
  return std::move(w.out);
}

// The section `name`, refused when missing.
const SnapshotSection& section(const Snapshot& s, const std::string& name, const std::string& file) {
  // The reference returned points into the snapshot, which must stay alive while it is used.
  const SnapshotSection* found = s.section(name);
  if (!found)
    throw SnapshotError(file, "no section \"" + name + "\" (" + std::string(build_info::kCommit) +
                                  " needs it; the file is from " + s.metadata.simulator_version + ")");
  return *found;
}

// The section, refused unless it is `size` bytes long, the size of this build's state.
const SnapshotSection& sized(const Snapshot& s, const std::string& name, std::size_t size, const std::string& file) {
  const SnapshotSection& found = section(s, name, file);
  if (found.bytes.size() != size)
    throw SnapshotError(file, "section \"" + name + "\" holds " + std::to_string(found.bytes.size()) +
                                  " bytes, not the " + std::to_string(size) + " of this build's state (it is from " +
                                  s.metadata.simulator_version + ", this is " + build_info::kCommit + ")");
  return found;
}

// Copies sizeof(T) bytes without looking at the section's length: the caller must have obtained
// the section through sized() with that same size.
template <class T>
T copied(const SnapshotSection& s) {
  T v;
  std::memcpy(&v, s.bytes.data(), sizeof(T));
  return v;
}

Scheduler::State read_scheduler(const SnapshotSection& s, std::size_t slots, const std::string& file) {
  Reader r(s, file);
  // Braces evaluate their initializers from left to right, so the time is read before the sequence
  // number; parentheses would leave that order open.
  Scheduler::State out{Cycles(r.number(8)), r.number(8), {}};
  const std::uint64_t n = r.number(4);
  // Checked before the loop, so a wrong count is reported as a different board and not as a
  // section that ends too early.
  if (n != slots)
    throw SnapshotError(file, "section \"" + s.name + "\" holds " + std::to_string(n) + " events, not the " +
                                  std::to_string(slots) + " of this build's board");
  for (std::uint64_t i = 0; i < n; ++i) {
    Scheduler::Slot& slot = out.slots.emplace_back();
    slot.when = Cycles(r.number(8));
    slot.seq = r.number(8);
    slot.picos = Picos(r.number(8));
    slot.in_picos = r.flag();
  }
  r.finish();
  return out;
}

Hardware::Records read_records(const SnapshotSection& s, const std::string& file) {
  Reader r(s, file);
  Hardware::Records out;
  out.catching_handler = r.optional_text();
  out.monitor_report = r.optional_text();
  out.main_returned = r.flag();
  out.resets = static_cast<int>(r.number(4));
  r.finish();
  return out;
}

FaultLog::State read_faults(const SnapshotSection& s, const std::string& file) {
  Reader r(s, file);
  FaultLog::State out;
  if (r.flag()) {
    const std::uint64_t kind = r.number(1);
    // Checked while still a number, so that no value above MonitorCaught is cast to the
    // enumeration.
    if (kind > static_cast<std::uint64_t>(Fault::Kind::MonitorCaught))
      r.refuse("no fault of kind " + std::to_string(kind));
    const auto pc = static_cast<std::uint32_t>(r.number(4));
    std::string report = r.text();
    out.first = Fault{static_cast<Fault::Kind>(kind), pc, std::move(report), Picos(r.number(8))};
  }
  if (r.flag()) {
    const auto e = static_cast<cpu::Exception>(r.number(4));
    out.last_exception = std::pair{e, static_cast<std::uint32_t>(r.number(4))};
  }
  if (r.flag()) {
    const auto address = static_cast<std::uint32_t>(r.number(4));
    out.failed = std::pair{address, r.flag()};
  }
  r.finish();
  return out;
}

}  // namespace

std::vector<SnapshotSection> machine_sections(const Runner::Snapshot& state) {
  std::vector<SnapshotSection> out;
  out.push_back({"cpu", bytes_of(state.cpu)});
  out.push_back({"sdram", state.sdram});
  out.push_back({"sram", state.sram});
  out.push_back({"rom", state.rom});
  out.push_back({"clock", bytes_of(state.clock)});
  out.push_back({"scheduler", scheduler_bytes(state.sched)});
  out.push_back({"records", records_bytes(state.records)});
  out.push_back({"faults", faults_bytes(state.faults)});
  const std::vector<PartEntry> entries = part_entries();
  for (std::size_t i = 0; i < entries.size() && i < state.parts.size(); ++i) {
    const std::vector<std::uint8_t>& saved = state.parts[i];
    // Kept within the saved bytes so that the iterator ranges below stay valid; an entry whose
    // plain size is 0 takes everything saved.
    const std::size_t plain = entries[i].plain ? std::min(entries[i].plain, saved.size()) : saved.size();
    out.push_back({std::string("part:") + entries[i].name,
                   std::vector<std::uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(plain))});
    // The rest of the saved bytes goes to a section of its own: with a plain size of 12 and 28
    // bytes saved, 12 go to the part and 16 to its contacts. It is written even when empty,
    // because machine_state requires it.
    if (entries[i].holds_contacts)
      out.push_back({std::string("contacts:") + entries[i].name,
                     std::vector<std::uint8_t>(saved.begin() + static_cast<std::ptrdiff_t>(plain), saved.end())});
  }
  return out;
}

Snapshot board_snapshot(const Board& board, const BoardOrigin& origin) {
  return board_snapshot(board, origin, board.picos());
}

// The instant only labels the metadata; the sections hold the board's state at the time of the
// call.
Snapshot board_snapshot(const Board& board, const BoardOrigin& origin, Picos instant) {
  return {{build_info::kCommit, origin.image_hash, origin.media_hash, instant}, machine_sections(*board.snapshot())};
}

std::shared_ptr<Runner::Snapshot> machine_state(const Snapshot& snapshot, const Hardware& hw, const std::string& file) {
  const Memory& memory = hw.memory();
  auto state = std::make_shared<Runner::Snapshot>();
  std::set<std::string> known;
  // For sections whose length varies: the caller checks the contents. Like take, it notes the name
  // in known, which the last loop relies on.
  const auto any = [&](const std::string& name) -> const SnapshotSection& {
    known.insert(name);
    return section(snapshot, name, file);
  };
  const auto take = [&](const std::string& name, std::size_t size) -> const SnapshotSection& {
    known.insert(name);
    return sized(snapshot, name, size, file);
  };
  state->cpu = copied<Cpu::State>(take("cpu", sizeof(Cpu::State)));
  state->sdram = take("sdram", memory.sdram().size()).bytes;
  state->sram = take("sram", memory.sram().size()).bytes;
  state->rom = take("rom", memory.rom().size()).bytes;
  state->clock = copied<Clock::State>(take("clock", sizeof(Clock::State)));
  // The live scheduler tells how many slots this board has, the count the file must match.
  state->sched = read_scheduler(any("scheduler"), hw.scheduler().save().slots.size(), file);
  state->records = read_records(any("records"), file);
  state->faults = read_faults(any("faults"), file);
  const std::vector<PartEntry> entries = part_entries();
  const std::vector<Stateful*>& parts = hw.stateful();
  for (std::size_t i = 0; i < entries.size() && i < parts.size(); ++i) {
    // A part without a fixed plain size is asked to save itself now, only to learn how many bytes
    // to expect.
    const std::size_t plain = entries[i].plain ? entries[i].plain : parts[i]->save().size();
    std::vector<std::uint8_t> bytes = take(std::string("part:") + entries[i].name, plain).bytes;
    if (entries[i].holds_contacts) {
      const SnapshotSection& contacts = any(std::string("contacts:") + entries[i].name);
      // An empty section passes, as no contact changes pending; a remainder would mean a change
      // cut short or of another size.
      if (contacts.bytes.size() % sizeof(ContactChange) != 0)
        throw SnapshotError(file, "section \"" + contacts.name + "\" holds " + std::to_string(contacts.bytes.size()) +
                                      " bytes, not a whole number of this build's contact changes of " +
                                      std::to_string(sizeof(ContactChange)));
      // Joins the two sections again in the order machine_sections split them, plain state first,
      // giving back the single run of bytes the part saved.
      bytes.insert(bytes.end(), contacts.bytes.begin(), contacts.bytes.end());
    }
    state->parts.push_back(std::move(bytes));
  }
  // A section nobody asked for is state this board has no place for; refusing it keeps it from
  // being dropped silently.
  for (const SnapshotSection& s : snapshot.sections)
    if (!known.contains(s.name))
      throw SnapshotError(file, "section \"" + s.name + "\" is no part of this build's board (the file is from " +
                                    snapshot.metadata.simulator_version + ")");
  return state;
}

void restore_board(Board& board, const Snapshot& snapshot, const BoardOrigin& origin, const std::string& file) {
  require_image(snapshot.metadata, origin.image_hash, file);
  // Media are compared only when the board has a media hash; without one, the snapshot's media
  // hash is not looked at.
  if (!origin.media_hash.empty() && snapshot.metadata.media_hash != origin.media_hash)
    throw SnapshotError(
        file, snapshot.metadata.media_hash.empty()
                  ? "saved from a board without media, not with this media (sha256 " + origin.media_hash + ")"
                  : "saved with other media (sha256 " + snapshot.metadata.media_hash + "), not this media (sha256 " +
                        origin.media_hash + ")");
  // Decoding throws before anything is restored, so a refused snapshot leaves the board as it was.
  const std::shared_ptr<Runner::Snapshot> state = machine_state(snapshot, board.hardware(), file);
  board.restore(*state);
}

void save_board_file(const std::string& path, const Board& board, const BoardOrigin& origin) {
  write_snapshot_file(path, board_snapshot(board, origin));
}

// The snapshot is returned after the restore so that the caller can still read its metadata; the
// path also names the file in error messages.
Snapshot restore_board_file(const std::string& path, Board& board, const BoardOrigin& origin) {
  Snapshot snapshot = read_snapshot_file(path);
  restore_board(board, snapshot, origin, path);
  return snapshot;
}

}  // namespace sim::frontend
