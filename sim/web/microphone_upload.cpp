/*
 * Turns an upload's bytes into a MicrophoneFile by way of a temporary directory, and loops that
 * file by mapping the codec's frame numbers onto it.
 */
#include "sim/web/microphone_upload.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sim::web {

std::string upload_name(std::string_view sent, std::string_view otherwise) {
  const std::size_t slash = sent.find_last_of("/\\");
  if (slash != std::string_view::npos) sent.remove_prefix(slash + 1);
  std::string out;
  for (char c : sent.substr(0, 64))
    out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_';
  // An empty name or one of dots alone is replaced: "..", joined to a directory, would mean its
  // parent.
  if (out.find_first_not_of('.') == std::string::npos) return std::string(otherwise);
  return out;
}

// `name` is joined to the directory as it stands, so it must be a single path component, as
// upload_name() makes it.
std::shared_ptr<frontend::MicrophoneFile> read_uploaded_sound(const std::string& name, const std::string& bytes) {
  // libsndfile reads files: the bytes go into a directory of their own under the name they came by.
  std::string dir = (std::filesystem::temp_directory_path() / "s3cev40-microphone-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error(name + ": no room for it: " + std::strerror(errno));
  const std::string path = dir + "/" + name;
  try {
    {
      std::ofstream f(path, std::ios::binary);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Flushed here because the stream's destructor would hide a failed write.
      if (!f.flush()) throw std::runtime_error(name + ": no room for it");
    }
    auto file = std::make_shared<frontend::MicrophoneFile>(path);
    std::filesystem::remove_all(dir);
    return file;
  } catch (const std::runtime_error& e) {
    std::filesystem::remove_all(dir);
    std::string what = e.what();
    if (what.starts_with(dir + "/")) what.erase(0, dir.size() + 1);
    throw std::runtime_error(what);
  }
}

StereoFrame RepeatingMicrophone::at(std::uint64_t frame, double rate) {
  // Moving the start back when frame numbers drop keeps the unsigned subtraction below from
  // wrapping.
  if (!first_ || frame < *first_) first_ = frame;
  const std::uint64_t length = file_->frames(rate);
  // With the start at 1000 and 300 frames, frame 1650 plays frame 50; an empty file gives silence.
  return length ? file_->at((frame - *first_) % length, rate) : StereoFrame{};
}

}  // namespace sim::web
