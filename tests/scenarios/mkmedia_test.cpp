// tools/mkmedia as a user runs it: pictures to the device's format and back, sounds cut
// short, and the one line it gives for a file that is not what it claims.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "lib/grey_png.h"
#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = FIXTURES_DIR;

class Mkmedia : public test::CommandTest {
 protected:
  // The arguments travel as one string with spaces between the words, so the tests join paths with
  // " " and read the outcome from the result's status and err.
  test::Result mkmedia(const std::string& args) { return run(MKMEDIA, args); }
};

TEST_F(Mkmedia, PictureAndTopngGoBothWaysWithAnotherToolsFiles) {
  // ImageMagick's PNG of its own device picture gives that picture back, pixel data and all.
  ASSERT_EQ(mkmedia("picture " + kFixtures + "/sixteen_greys.png " + path("out.bmp")).status, 0);
  const std::string made = test::slurp(path("out.bmp")), theirs = test::slurp(kFixtures + "/sixteen_greys.bmp");
  // A 4-bit BMP of 320 x 240: 54 bytes of headers, 16 palette entries of 4 bytes (64) and 240 rows
  // of 160 bytes (38400) make 38518.
  ASSERT_EQ(made.size(), 38518u);
  EXPECT_EQ(made.substr(0, 2), "BM");
  // The comparison starts at 54, past the 14-byte file header and the 40-byte info header, whose
  // fields may differ between tools without changing the picture.
  EXPECT_TRUE(made.compare(54, std::string::npos, theirs, 54) == 0) << "palette and pixel data";
  // And the device picture to PNG is ImageMagick's reading of it.
  const test::Result r = mkmedia("topng " + kFixtures + "/sixteen_greys.bmp " + path("out.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The decoded greys are compared and not the files, because two PNG writers may compress the
  // same pixels differently.
  EXPECT_EQ(greypng::read(path("out.png")).grey, greypng::read(kFixtures + "/sixteen_greys.png").grey);
}

TEST_F(Mkmedia, AnyPngOfAnyShapeBecomesADevicePicture) {
  // 100 x 50 RGBA: red on the left, the right half transparent (white once on the screen).
  png_image png{};
  // libpng's simplified interface refuses a png_image whose version is not set; the other fields
  // start at zero from the braces.
  png.version = PNG_IMAGE_VERSION;
  png.width = 100;
  png.height = 50;
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) rgba.insert(rgba.end(), {255, 0, 0, static_cast<std::uint8_t>(x < 50 ? 255 : 0)});
  // The zero row stride means tightly packed rows, here 100 pixels of 4 bytes, and the null
  // pointer says there is no colour map.
  ASSERT_TRUE(png_image_write_to_file(&png, path("colour.png").c_str(), 0, rgba.data(), 0, nullptr));

  // The source is 2:1 and the screen 4:3, so contain gives 320 x 160 with bars, and cover 480 x
  // 240 cut to 320 columns. With the picture centred, the two halves meet at column 160 in all
  // three fits, so on row 120 column 150 is red and column 319 transparent.
  for (const char* fit : {"stretch", "contain", "cover"}) {
    const test::Result r =
        mkmedia(std::string("picture --fit ") + fit + " " + path("colour.png") + " " + path("c.bmp"));
    ASSERT_EQ(r.status, 0) << fit << ": " << r.err;
    ASSERT_EQ(mkmedia("topng " + path("c.bmp") + " " + path("c.png")).status, 0) << fit;
    const greypng::Image back = greypng::read(path("c.png"));
    ASSERT_EQ(back.width * back.height, 320 * 240);
    EXPECT_EQ(back.at(319, 120), 255) << fit << ": the transparent half is white";
    const int red = back.at(150, 120);
    // The sixteen greys lie 17 apart, from 0 to 255, so these bounds shut out the two darkest
    // levels and the two lightest and leave 34 to 221.
    EXPECT_GT(red, 17) << fit;
    EXPECT_LT(red, 238) << fit << ": red is a middle grey";
  }
}

TEST_F(Mkmedia, AFileThatIsNotWhatItClaimsGetsOneLineAndStatusTwo) {
  // Each of these streams is a temporary, closed at the end of its statement, so the bytes are on
  // disk before mkmedia runs.
  std::ofstream(path("text.png")) << "just text";
  std::string bmp = test::slurp(kFixtures + "/sixteen_greys.bmp");
  std::ofstream(path("short.bmp"), std::ios::binary) << bmp.substr(0, 20000);
  // Offset 28 is the low byte of the info header's bit count. The truncated copy is written before
  // this change, so that each file has a single defect.
  bmp[28] = 8;  // 8 bits per pixel
  std::ofstream(path("eight.bmp"), std::ios::binary) << bmp;
  std::string png = test::slurp(kFixtures + "/sixteen_greys.png");
  std::ofstream(path("short.png"), std::ios::binary) << png.substr(0, 500);
  // Five of the signature's eight bytes: all that is there matches a PNG, so the file counts as
  // cut short, whereas text.png is no PNG at all.
  std::ofstream(path("signature.png"), std::ios::binary) << png.substr(0, 5);
  // The byte lies within the IHDR data, at 16 to 28, which the chunk's CRC covers. The signature
  // before it stays good, so the file is reported as damaged and not as something else.
  png[20] ^= 0xff;  // in the header's width: its checksum no longer holds
  std::ofstream(path("crc.png"), std::ios::binary) << png;
  const std::string wav = test::slurp(MEDIA_DIR "/pista0.wav");
  std::ofstream(path("short.wav"), std::ios::binary) << wav.substr(0, 1000);
  // A copy to name as both input and output below, so that a failing check would cost this file
  // and not the fixture.
  std::ofstream(path("in.png"), std::ios::binary) << test::slurp(kFixtures + "/sixteen_greys.png");
  const std::string cut = ": the PNG ends before its last row (truncated?)";
  struct Case {
    std::string args, says;
  };
  // in.wav is never written, yet its cases expect a complaint about the track number: the options
  // have to be judged before the input is opened.
  const Case cases[] = {
      {"picture " + path("text.png") + " " + path("o.bmp"),
       "mkmedia: picture " + path("text.png") + ": not a PNG file"},
      {"picture " + path("missing.png") + " " + path("o.bmp"),
       "mkmedia: picture " + path("missing.png") + ": no such file"},
      {"picture " + kFixtures + "/sixteen_greys.bmp " + path("o.bmp"), "sixteen_greys.bmp: not a PNG file"},
      {"topng " + kFixtures + "/sixteen_greys.png " + path("o.png"), "sixteen_greys.png: not a BMP file"},
      {"topng " + path("short.bmp") + " " + path("o.png"), "short.bmp: truncated: 20000 bytes"},
      {"topng " + path("eight.bmp") + " " + path("o.png"), "eight.bmp: 8 bits per pixel"},
      {"topng " + kFixtures + "/sixteen_greys.bmp /nonexistent/dir/o.png", "/nonexistent/dir/o.png"},
      {"topng " + dir.string() + " " + path("o.png"), dir.string() + ": a directory, not a file"},
      {"picture " + dir.string() + " " + path("o.bmp"), dir.string() + ": a directory, not a file"},
      {"track --track 1 " + dir.string() + " " + path("o.wav"), dir.string() + ": a directory, not a file"},
      // A header that claims ten gigapixels is refused before the picture is allocated.
      {"picture " FUZZ_CASES "/png/huge_header.png " + path("o.bmp"),
       "huge_header.png: 100000x100000 pixels, more than the 67108864 a picture may have"},
      {"picture --fit sideways " + kFixtures + "/sixteen_greys.png " + path("o.bmp"),
       "mkmedia: --fit: 'sideways' is not a fit: stretch, contain or cover"},
      {"track --track 12 " + path("in.wav") + " " + path("pista1.wav"), "--track: '12' is not a track: 0 to 9"},
      {"track --track 3 " + path("in.wav") + " " + path("pista4.wav"), "is the file of track 4"},
      {"track " + path("in.wav") + " " + path("song.wav"), "say which track it is with --track N"},
      {"picture " + path("short.png") + " " + path("o.bmp"), "mkmedia: picture " + path("short.png") + cut},
      {"picture " + path("signature.png") + " " + path("o.bmp"), "mkmedia: picture " + path("signature.png") + cut},
      {"sheet " + path("o.png") + " " + path("in.png") + " " + path("short.png"),
       "mkmedia: sheet " + path("short.png") + cut},
      {"picture " + path("crc.png") + " " + path("o.bmp"),
       "mkmedia: picture " + path("crc.png") + ": a damaged PNG (libpng: IHDR: CRC error)"},
      {"track --track 1 " + path("short.wav") + " " + path("o.wav"),
       "mkmedia: track " + path("short.wav") +
           ": the sound ends after 0.01 s of the 5.12 s its header gives (truncated?)"},
      // An output that is an input would destroy it.
      {"picture " + path("in.png") + " " + dir.string() + "/./in.png", "mkmedia: picture OUT.bmp " + dir.string() +
                                                                           "/./in.png: the same file as IN.png " +
                                                                           path("in.png") + ", which it reads"},
      {"sheet " + path("in.png") + " " + path("crc.png") + " " + path("in.png"), "mkmedia: sheet OUT.png "},
      {"picture --colour " + path("o.bmp"), "mkmedia: --colour: no such option"},
      {"unfold " + path("o.bmp"), "unfold"},
      {"", "subcommand"},
  };
  for (const Case& c : cases) {
    const test::Result r = mkmedia(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
    // Exactly one newline, so neither a second message nor a usage text may follow the line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << " said: " << r.err;
  }
  // Two cases name in.png as their output. In the sheet case it is the second input, behind the
  // damaged crc.png, and the complaint must still be about the output.
  EXPECT_EQ(test::slurp(path("in.png")), test::slurp(kFixtures + "/sixteen_greys.png")) << "the input is whole";
  EXPECT_FALSE(fs::exists(path("o.png")) || fs::exists(path("o.bmp")) || fs::exists(path("o.wav")));
}

// Three seconds of a tone at 44.1 kHz in stereo, written by libsndfile; false when this
// libsndfile cannot write the format.
bool write_sound(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  // Builds of libsndfile differ in the encoders they carry, so an absent one gives false here and
  // the caller skips the format.
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> tone(44100 * 3 * 2);
  // The samples are interleaved and i / 2 is an integer division, so both channels of a frame get
  // the same value: samples 2 and 3 are both 0.5 sin(0.03). The half amplitude keeps clear of
  // clipping.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(0.03 * (i / 2)));
  // The count is in frames, not samples: 132300 frames for the 264600 floats.
  sf_writef_float(f, tone.data(), 44100 * 3);
  // Closing completes the file, including the length in its header; the cuts are measured against
  // that length.
  sf_close(f);
  return true;
}

// For each format the whole file must convert silently first, so that the refusals after it can
// only come from the cut. Then the cut file is refused by mkmedia and by the simulator, and at
// last accepted with --pad.
TEST_F(Mkmedia, ASoundCutShortIsRefusedOrWithPadTakenAsFarAsItGoes) {
  // Each cut to three quarters of its bytes, and to 100: the sound ends before its header says.
  struct Format {
    const char* file;
    int format;
    std::string says;  // of three quarters
  };
  // Three quarters of the bytes hold a little under 2.25 s, as the header takes a few of them, and
  // one decimal shows that as 2.2.
  const std::string of_header = " of the 3.0 s its header gives (truncated?)";
  const Format formats[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "the sound ends after 2.2 s" + of_header},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "the sound ends after 2.2 s" + of_header},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "the sound ends after 2.2 s" + of_header},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "the sound ends after 2.2 s" + of_header},
      // An Ogg stream says its length nowhere but in its last page.
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "the file ends inside its sound, after the "},
  };
  const std::string track = path("pista1.wav");
  for (const Format& f : formats) {
    const std::string whole = path(f.file);
    if (!write_sound(whole, f.format)) {
      std::cout << "  " << f.file << ": this libsndfile does not write the format; not tried\n";
      continue;
    }
    test::Result r = mkmedia("track " + whole + " " + track);
    EXPECT_EQ(r.status, 0) << f.file << ": " << r.err;
    EXPECT_EQ(r.err, "") << f.file << ": a whole sound is no cut one";
    // The track must be gone before the refusals, or the check that nothing is written would find
    // this one.
    fs::remove(track);

    const std::string bytes = test::slurp(whole);
    const std::string cut = path(std::string("cut-") + f.file), tiny = path(std::string("tiny-") + f.file);
    // Multiplied before it is divided, so the cut is three quarters to the byte; 3 / 4 alone would
    // be 0.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 4);
    std::ofstream(tiny, std::ios::binary) << bytes.substr(0, 100);
    for (const std::string& in : {cut, tiny}) {
      r = mkmedia("track " + in + " " + track);
      EXPECT_EQ(r.status, 2) << in;
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the tool, the command and the file.
      EXPECT_EQ(r.err.rfind("mkmedia: track " + in + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(" (truncated?)\n"), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(fs::exists(track)) << in << ": nothing is written";
    }
    // Only the larger cut is held to the exact duration; 100 bytes may end inside the header,
    // where the wording can differ.
    EXPECT_NE(mkmedia("track " + cut + " " + track).err.find(f.says), std::string::npos) << f.file;
    // The microphone reads sounds the same way.
    r = run(SIMULATOR, "--for 0.1 --mic " + cut + " " FIRMWARE_ELF);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("s3cev40-sim: --mic " + cut + ": " + f.says, 0), 0u) << r.err;

    // With --pad the same finding turns from an error into a warning: status 0, still one line,
    // and a track is written.
    r = mkmedia("track --pad " + cut + " " + track);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("mkmedia: warning: " + cut + ": " + f.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(truncated?); converted as far as it goes (--pad)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The size is the same for every format, although a compressed sound breaks off at a slightly
    // different point: the track is filled to its full length and not left short.
    EXPECT_EQ(fs::file_size(track), 320078u) << f.file << ": track 1 whole";
    // Removed again so that the next format starts without a track.
    fs::remove(track);
  }
  std::vector<std::string> left;
  // Listed after all the formats, so the names left by refused, padded and whole conversions are
  // looked at together; a leading dot is what marks an unfinished output.
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; }))
      << "no half-written file is left";
}

}  // namespace
