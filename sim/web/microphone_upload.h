// A sound file chosen on the page for the codec's microphone. Its bytes arrive as an
// upload; they get the checks of --mic (libsndfile reads them: any rate, any number of
// channels) and a message naming the file as the page named it when they fail.
//
// The page's microphone hears the file over and over from the moment it is chosen, a
// sound played into the microphone on repeat, so that a recording started at any time
// has it; after a reset of the board it starts again with the codec's first frame, as
// --mic does.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/frontend/microphone.h"

namespace sim::web {

// The name an upload goes by: the last part of what the page sent, in letters, digits
// and ".-_" (others become "_"), at most 64 of them; `otherwise` when nothing is left.
std::string upload_name(std::string_view sent, std::string_view otherwise = "sound");

// Throws std::runtime_error naming the file when its bytes are not a sound file.
std::shared_ptr<frontend::MicrophoneFile> read_uploaded_sound(const std::string& name, const std::string& bytes);

// The uploaded file heard on repeat, as the codec asks for its frames.
class RepeatingMicrophone {
 public:
  RepeatingMicrophone(std::shared_ptr<frontend::MicrophoneFile> file) : file_(std::move(file)) {}
  StereoFrame at(std::uint64_t frame, double rate);
  // The codec counts its frames from 0 again.
  void restart() { first_ = 0; }

 private:
  std::shared_ptr<frontend::MicrophoneFile> file_;
  std::optional<std::uint64_t> first_;  // the codec's frame at which the file starts; unset: the next one asked
};

}  // namespace sim::web
