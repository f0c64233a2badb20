// The files the host programs read: pictures (PNG, the device's BMP), sounds, ELF images.
#include "fuzz/targets.h"
#include "lib/audio_file.h"
#include "lib/grey_png.h"
#include "sim/machine/elf_image.h"
#include "tools/mkmedia/dither.h"
#include "tools/mkmedia/picture.h"

namespace fuzz {

namespace {
std::vector<std::uint8_t> bytes(Input data) { return {data.begin(), data.end()}; }
}  // namespace

void png(Input data) {
  try {
    const greypng::Image image = greypng::decode(bytes(data), "fuzz.png");
    // mkmedia's road from there, in the fit the input's last byte picks.
    const auto fit = static_cast<mkmedia::Fit>(data.back() % 3);
    (void)mkmedia::encode_bmp(mkmedia::dither(mkmedia::scale_to_screen(image, fit)));
  } catch (const greypng::Error&) {
  }
}

void bmp(Input data) {
  try {
    (void)mkmedia::to_image(mkmedia::decode_bmp(data));
  } catch (const mkmedia::PictureError&) {
  }
}

void sound(Input data) {
  try {
    const audiofile::Sound s = audiofile::decode_sound(bytes(data), "fuzz.wav");
    // As mkmedia and the microphone take it: at the device's 16 kHz.
    (void)audiofile::resample(s.stereo, s.rate, 16000);
  } catch (const audiofile::Error&) {
  }
}

void elf(Input data) {
  try {
    const sim::ElfImage image = sim::parse_elf(bytes(data), "fuzz.elf");
    (void)image.function_at(image.entry);
    (void)image.symbol("main");
  } catch (const sim::ElfError&) {
  }
}

}  // namespace fuzz
