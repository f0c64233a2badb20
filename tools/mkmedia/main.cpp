// mkmedia: makes the device's media content. One subcommand per kind of item:
//   mkmedia picture [--fit stretch|contain|cover] IN.png OUT.bmp   any PNG to a device picture
//   mkmedia topng IN.bmp OUT.png                                   a device picture to PNG
//   mkmedia content DIR                                            the default content and its manifest
//   mkmedia sheet [--columns N] OUT.png IN.png...                  pictures side by side in one PNG
//   mkmedia track [--track N] [--pad] IN.wav OUT.wav               any sound to track N (0..9), by
//                                                                  default the one OUT names (pistaN.wav)
// A file that is not what it claims gets one line naming the subcommand, the file and
// what is wrong, and exit status 2; so does an output that would overwrite an input.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>

#include "lib/input_file.h"
#include "lib/command_line.h"
#include "tools/mkmedia/content.h"
#include "tools/mkmedia/dither.h"
#include "tools/mkmedia/picture.h"
#include "tools/mkmedia/sheet.h"

namespace {

// Also the exit status for a missing or unknown subcommand and for a failed write.
constexpr int kBadInput = 2;

// Carries a message that already names the file; main prints it as it stands.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void picture(const std::string& in, const std::string& out, mkmedia::Fit fit) {
  const greypng::Image image = greypng::read(in);
  mkmedia::write_file(out, mkmedia::encode_bmp(mkmedia::dither(mkmedia::scale_to_screen(image, fit))));
}

void topng(const std::string& in, const std::string& out) {
  mkmedia::Picture p;
  try {
    // A device picture is kFileSize bytes: a file many times as long is none.
    p = mkmedia::decode_bmp(inputfile::read(in, mkmedia::kFileSize << 4));
  } catch (const mkmedia::PictureError& e) {
    // The decoder sees only bytes, so the path is put in front here.
    throw Failure(in + ": " + e.what());
  }
  greypng::write(out, mkmedia::to_image(p));
}

// Refuses an output that is one of the inputs: writing it would destroy the input.
void refuse_overwrite(const std::string& output, const std::string& out_name, const std::vector<std::string>& inputs,
                      const std::string& in_name) {
  for (const std::string& in : inputs)
    if (inputfile::same_file(output, in))
      throw Failure(out_name + " " + output + ": the same file as " + in_name + " " + in + ", which it reads");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Makes the media content of the S3CEV40 media device."};
  app.require_subcommand(1);

  std::string in, out;
  std::string fit = "stretch";
  CLI::App* pic = app.add_subcommand(
      "picture",
      "any PNG to a device picture: 320x240, 16 greys by error diffusion, a 4-bit BMP with a 118-byte header");
  pic->add_option("IN.png", in, "the picture, any PNG")->required();
  pic->add_option("OUT.bmp", out, "the device picture to write")->required();
  const std::map<std::string, mkmedia::Fit> fits = {
      {"stretch", mkmedia::Fit::Stretch}, {"contain", mkmedia::Fit::Contain}, {"cover", mkmedia::Fit::Cover}};
  pic->add_option("--fit", fit,
                  "a picture of another shape: stretch to fill the screen (default), contain it whole with white "
                  "margins, or cover the screen cutting off the rest")
      ->check(command_line::one_of("fit", {"stretch", "contain", "cover"}))
      ->type_name("HOW");

  CLI::App* png = app.add_subcommand("topng", "a device picture to PNG: 320x240, 8-bit grey, as the board shows it");
  png->add_option("IN.bmp", in, "the device picture")->required();
  png->add_option("OUT.png", out, "the PNG to write")->required();

  std::string dir;
  CLI::App* content = app.add_subcommand(
      "content", "the default content: the logo, ten covers, ten tunes, manifest.txt and load-media.gdb");
  content->add_option("DIR", dir, "the directory to write them to")->required();

  std::optional<int> track;
  CLI::App* trk = app.add_subcommand(
      "track",
      "any sound file to a track of the device: stereo at the device's 15625 frames a second, cut or "
      "padded to the track's size");
  trk->add_option("--track", track,
                  "the track it replaces, 0 to 9; without it, the one OUT.wav is named for (pista0.wav ... pista9.wav)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text.size() == 1 && text[0] >= '0' && text[0] <= '9' ? "" : "'" + text + "' is not a track: 0 to 9";
          },
          ""))
      ->type_name("N");
  bool pad = false;
  trk->add_flag("--pad", pad,
                "convert a sound file that ends before its header says (a file cut short) as far as it goes, "
                "with a warning, instead of refusing it");
  trk->add_option("IN", in, "the sound, a WAV (any rate, any number of channels) or any file libsndfile reads")
      ->required();
  trk->add_option("OUT.wav", out, "the track to write")->required();

  std::vector<std::string> sheet_pictures;
  int columns = 4;
  CLI::App* sht = app.add_subcommand(
      "sheet", "pictures side by side in one grey PNG, a contact sheet (the screens of a run at a glance)");
  sht->add_option("--columns", columns, "pictures in a row (default 4)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const bool digits = !text.empty() && text.size() < 4 &&
                                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            return digits && std::stoi(text) >= 1 ? "" : "'" + text + "' is not a number of columns: 1 or more";
          },
          ""))
      ->type_name("N");
  sht->add_option("OUT.png", out, "the sheet to write")->required();
  sht->add_option("IN.png", sheet_pictures, "the pictures, any PNGs, in reading order")->required();

  app.footer(
      "mkmedia SUBCOMMAND --help tells a subcommand's arguments and options.\n"
      "Exit status:\n"
      "  0 done\n"
      "  2 bad input (an option, a file that is not what it claims) or an output that could not be written");

  const std::string known[] = {"picture", "topng", "content", "track", "sheet"};
  if (argc == 1 || (argv[1][0] != '-' && std::find(std::begin(known), std::end(known), argv[1]) == std::end(known))) {
    std::fprintf(stderr, "mkmedia: %s%s: picture, topng, content, track or sheet (see --help)\n",
                 argc == 1 ? "give a subcommand" : "no subcommand ", argc == 1 ? "" : argv[1]);
    return kBadInput;
  }
  if (const auto exit_status = command_line::parse(app, argc, argv, "mkmedia")) return *exit_status;
  CLI::App* const chosen = app.get_subcommands().front();
  try {
    if (pic->parsed()) {
      refuse_overwrite(out, "OUT.bmp", {in}, "IN.png");
      picture(in, out, fits.at(fit));
    }
    if (png->parsed()) {
      refuse_overwrite(out, "OUT.png", {in}, "IN.bmp");
      topng(in, out);
    }
    if (content->parsed()) mkmedia::write_default_content(dir);
    if (sht->parsed()) {
      refuse_overwrite(out, "OUT.png", sheet_pictures, "IN.png");
      std::vector<greypng::Image> pictures;
      for (const std::string& p : sheet_pictures) pictures.push_back(greypng::read(p));
      greypng::write(out, mkmedia::contact_sheet(pictures, columns));
    }
    if (trk->parsed()) {
      refuse_overwrite(out, "OUT.wav", {in}, "IN");
      for (const std::string& w : mkmedia::convert_track(in, mkmedia::track_to_make(track, out), out, pad))
        std::fprintf(stderr, "mkmedia: warning: %s\n", w.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkmedia: %s %s\n", chosen->get_name().c_str(), e.what());
    return kBadInput;
  }
  return 0;
}
