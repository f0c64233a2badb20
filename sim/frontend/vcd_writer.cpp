#include "sim/frontend/vcd_writer.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace sim::frontend {

namespace {
// Identifier codes: letters, little-endian in base 52 (no character that a reader
// could take for the start of a keyword or a time).
std::string code_for(std::size_t n) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string code;
  do {
    code += kLetters[n % 52];
    n /= 52;
  } while (n);
  return code;
}
}  // namespace

VcdWriter::VcdWriter(const std::string& path, std::uint64_t max_bytes) : path_(path), max_bytes_(max_bytes) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw std::runtime_error("--vcd " + path + ": cannot write: " + std::strerror(errno));
}

VcdWriter::~VcdWriter() {
  if (!file_) return;
  std::fwrite(out_.data(), 1, out_.size(), file_);  // a run that ended with an error keeps what was written
  std::fclose(file_);
}

int VcdWriter::add(const std::string& scope, const std::string& name) {
  signals_.push_back({scope, name, code_for(signals_.size())});
  return static_cast<int>(signals_.size() - 1);
}

void VcdWriter::put(std::string_view text) {
  if (capped_) return;
  out_.append(text);
  bytes_ += text.size();
  if (out_.size() >= (1u << 20)) drain();
}

void VcdWriter::put_time(std::uint64_t at) {
  time_put_ = at;
  char text[24] = "#";
  char* end = std::to_chars(text + 1, text + sizeof text - 1, at).ptr;
  *end++ = '\n';
  put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void VcdWriter::drain() {
  if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size())
    throw std::runtime_error("--vcd " + path_ + ": cannot write: " + std::strerror(errno));
  out_.clear();
}

void VcdWriter::start(Picos at, const std::vector<bool>& levels, Picos from) {
  level_.assign(signals_.size(), -1);
  group_.assign(signals_.size(), -1);
  for (std::size_t i = 0; i < signals_.size(); ++i) level_[i] = levels[i];
  written_at_ = at.count();
  from_ = std::max(from.count(), written_at_);
  started_ = true;
}

void VcdWriter::header() {
  std::string h = "$version s3cev40-sim $end\n$timescale 1 ps $end\n";
  for (std::size_t i = 0; i < signals_.size();) {
    const std::string& scope = signals_[i].scope;
    h += "$scope module " + scope + " $end\n";
    for (; i < signals_.size() && signals_[i].scope == scope; ++i)
      h += "$var wire 1 " + signals_[i].code + " " + signals_[i].name + " $end\n";
    h += "$upscope $end\n";
  }
  h += "$enddefinitions $end\n";
  put(h);
  put_time(from_);
  h = "$dumpvars\n";
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    h += level_[i] ? '1' : '0';
    h.append(signals_[i].code).append(1, '\n');
  }
  h += "$end\n";
  put(h);
  headed_ = true;
}

void VcdWriter::change(int signal, Picos at, bool level) {
  if (capped_) return;
  std::uint64_t t = at.count();
  if (t < written_at_) {
    t = written_at_;
    ++late_;
  }
  queue_.push_back({t, seq_++, static_cast<std::uint32_t>(signal), level});
}

// The changes of one instant, [from, to): each signal's last one counts, and only where
// it differs from what the file already says.
void VcdWriter::write_group(const Change* from, const Change* to) {
  const std::uint64_t at = from->at;
  if (!headed_ && at >= from_) header();  // with the levels before this instant's changes
  for (const Change* c = from; c != to; ++c) {
    if (group_[c->signal] < 0) touched_.push_back(c->signal);
    group_[c->signal] = c->level;
  }
  line_.clear();
  for (const std::uint32_t s : touched_) {
    if (group_[s] != level_[s]) {
      level_[s] = group_[s];
      line_.append(1, group_[s] ? '1' : '0').append(signals_[s].code).append(1, '\n');
    }
    group_[s] = -1;
  }
  touched_.clear();
  written_at_ = at;
  if (line_.empty() || at < from_) return;
  if (!capped_ && bytes_ + line_.size() + 24 > max_bytes_) capped_ = Picos(at);
  if (at != time_put_) put_time(at);  // a late change joins the instant last written
  put(line_);
}

// The changes come nearly in order: the ones since the last call are sorted and merged
// into those kept, and the due ones written and dropped.
void VcdWriter::write_before(std::uint64_t horizon) {
  if (!started_) return;
  const auto earlier = [](const Change& a, const Change& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; };
  const auto kept = queue_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  if (!std::is_sorted(kept, queue_.end(), earlier)) std::sort(kept, queue_.end(), earlier);
  std::inplace_merge(queue_.begin(), kept, queue_.end(), earlier);
  std::size_t i = 0;
  while (i < queue_.size() && queue_[i].at < horizon) {
    std::size_t j = i + 1;
    while (j < queue_.size() && queue_[j].at == queue_[i].at) ++j;
    write_group(&queue_[i], queue_.data() + j);
    i = j;
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(i));
  sorted_ = queue_.size();
}

void VcdWriter::write_before(Picos horizon) { write_before(horizon.count()); }

void VcdWriter::flush() {
  drain();
  if (std::fflush(file_) != 0) throw std::runtime_error("--vcd " + path_ + ": cannot write: " + std::strerror(errno));
}

void VcdWriter::finish(Picos end) {
  if (!started_) return;
  write_before(~std::uint64_t{0});
  if (!headed_) header();
  if (end.count() > std::max(written_at_, from_)) put_time(end.count());
  flush();
}

}  // namespace sim::frontend
