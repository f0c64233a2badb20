#include "sim/frontend/vcd_writer.h"

#include <cerrno>
#include <algorithm>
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
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

VcdWriter::~VcdWriter() {
  if (file_) std::fclose(file_);
}

int VcdWriter::add(const std::string& scope, const std::string& name) {
  signals_.push_back({scope, name, code_for(signals_.size())});
  return static_cast<int>(signals_.size() - 1);
}

void VcdWriter::put(const std::string& text) {
  if (capped_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    throw std::runtime_error("--vcd " + path_ + ": cannot write: " + std::strerror(errno));
  bytes_ += text.size();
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
  h.append("$enddefinitions $end\n#").append(std::to_string(from_)).append("\n$dumpvars\n");
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    h += level_[i] ? '1' : '0';
    h.append(signals_[i].code).append(1, '\n');
  }
  h += "$end\n";
  put(h);
  headed_ = true;
}

void VcdWriter::change(int signal, Picos at, bool level) {
  std::uint64_t t = at.count();
  if (t < written_at_) {
    t = written_at_;
    ++late_;
  }
  queue_.push({t, seq_++, static_cast<std::uint32_t>(signal), level});
}

// The changes at the earliest instant queued: each signal's last one counts, and only
// where it differs from what the file already says.
void VcdWriter::write_group() {
  const std::uint64_t at = queue_.top().at;
  if (!headed_ && at >= from_) header();  // with the levels before this instant's changes
  while (!queue_.empty() && queue_.top().at == at) {
    const Change c = queue_.top();
    queue_.pop();
    if (group_[c.signal] < 0) touched_.push_back(c.signal);
    group_[c.signal] = c.level;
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
  std::string group = "#";
  group.append(std::to_string(at)).append(1, '\n').append(line_);
  put(group);
}

void VcdWriter::write_before(Picos horizon) {
  if (!started_) return;
  while (!queue_.empty() && queue_.top().at < horizon.count()) write_group();
}

void VcdWriter::flush() {
  if (std::fflush(file_) != 0) throw std::runtime_error("--vcd " + path_ + ": cannot write: " + std::strerror(errno));
}

void VcdWriter::finish(Picos end) {
  if (!started_) return;
  while (!queue_.empty()) write_group();
  if (!headed_) header();
  if (end.count() > std::max(written_at_, from_)) {
    std::string last = "#";
    last.append(std::to_string(end.count())).append(1, '\n');
    put(last);
  }
  flush();
}

}  // namespace sim::frontend
