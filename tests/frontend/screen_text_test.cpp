// The panel's text read back from its pixels: lines of 8x16 and 16x32 characters at any
// position, what is not a whole character cell left out, and the device's real screens.
#include "sim/frontend/screen_text.h"

#include <gtest/gtest.h>

#include "lib/grey_png.h"
#include "tests/support/draw_text.h"

namespace {

using Picture = sim::LcdPanel::Picture;
using sim::frontend::screen_text;

// Draws text into a Picture or loads one from a PNG, reads it back through screen_text and
// compares the lines as one string. Each line is closed by a bar, so a missing, extra or split
// line changes the result, and a picture without text gives an empty string. Where position, scale
// or grey matter, text_lines is checked as well.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "|";
  return out;
}

TEST(ScreenText, LinesOfEitherSizeAtAnyPlaceInTheirGrey) {
  Picture p{};
  test::draw_text(p, 18, 16, 2, 15, "Lista de canciones");
  test::draw_text(p, 21, 67, 1, 15, "0.- Valquist");
  test::draw_text(p, 160, 67, 1, 15, "6.- Marlow");
  test::draw_text(p, 3, 150, 1, 7, "A\xf1o: 1956  (grey)");
  // The cell is 8x16, so 312 + 8 = 320 and 224 + 16 = 240 touch the right and bottom edges
  // exactly.
  test::draw_text(p, 312, 224, 1, 15, "%");  // the last cell of the screen
  const auto lines = sim::frontend::text_lines(p);
  // The gap becomes spaces: the first text ends at 21 + 12 * 8 = 117, and the 43 pixels up to 160
  // hold five whole cells. The single byte 0xf1 comes back as the UTF-8 pair c3 b1.
  EXPECT_EQ(joined(screen_text(p)), "Lista de canciones|0.- Valquist     6.- Marlow|A\xc3\xb1o: 1956  (grey)|%|");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].x, 18);
  EXPECT_EQ(lines[0].scale, 2);
  EXPECT_EQ(lines[1].y, 67);
  EXPECT_EQ(lines[2].chars.front().level, 7);
}

TEST(ScreenText, OnlyWholeCellsOfOneGreyAreCharacters) {
  struct Case {
    const char* what;
    void (*spoil)(Picture&);  // applied to "AB" drawn at (40, 40)
    const char* reads;
  };
  // The B's cell covers x 48 to 55, so the pixel at column 55 lies in its last column, still
  // inside the cell, while row 39 lies just outside both cells.
  const Case cases[] = {
      {"as drawn", [](Picture&) {}, "AB|"},
      {"a pixel of another grey in the A",
       [](Picture& p) {
         // The loop has no bound of its own; it ends because the text drawn before guarantees an
         // inked pixel.
         for (std::size_t i = 40 * 320 + 40;; ++i)
           if (p[i]) {
             p[i] = 9;
             break;
           }
       },
       "B|"},
      {"a grey pixel in the white of the B's cell", [](Picture& p) { p[40 * 320 + 55] = 3; }, "A|"},
      {"a grey background right above the cells",
       [](Picture& p) {
         for (int x = 0; x < 320; ++x) p[static_cast<std::size_t>(39 * 320 + x)] = 4;
       },
       "AB|"},
  };
  for (const Case& c : cases) {
    Picture p{};
    test::draw_text(p, 40, 40, 1, 15, "AB");
    c.spoil(p);
    EXPECT_EQ(joined(screen_text(p)), c.reads) << c.what;
  }
}

TEST(ScreenText, ACharacterIsNotAlsoReadAsAnotherOneShiftedInsideOrBesideIt) {
  Picture p{};
  // Marks such as the point, comma and quotes ink little of their cell, so a window a few pixels
  // off could match another character.
  test::draw_text(p, 20, 100, 1, 15, "0.- 4.- 8.- 12.- = _ , ' : ; \" ^ ~ `");
  test::draw_text(p, 20, 140, 2, 15, "Apagando...");
  EXPECT_EQ(joined(screen_text(p)), "0.- 4.- 8.- 12.- = _ , ' : ; \" ^ ~ `|Apagando...|");
}

// The device's screens as the scenario tests expect them.
std::vector<std::string> device_screen(const char* name) {
  const greypng::Image png = greypng::read(std::string(SCREENS_DIR) + "/" + name);
  Picture p{};
  // Maps PNG grey to the panel's 16 levels in reverse: white 255 gives 0, black 0 gives 15, and 17
  // is 255 / 15.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((255 - png.grey[i]) / 17);
  return screen_text(p);
}

TEST(ScreenText, TheDevicesScreensReadAsTheFirmwareWroteThem) {
  EXPECT_EQ(joined(device_screen("main_menu.png")),
            "Menu Principal|0.- Mostrar lista de reproduccion|4.- Grabar musica|8.- Galeria de imagenes|12.- Apagar|");
  const std::string list = joined(device_screen("track_list.png"));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(list.rfind("Lista de canciones|0.- Valquist      6.- Marlow Street|", 0), 0u) << list;
  EXPECT_NE(list.find("|5.- G. Aldebaran|15.- salir|"), std::string::npos) << list;
  const std::string item = joined(device_screen("item_01.png"));
  EXPECT_NE(item.find("Autor: Oren Valquist|Cancion: All the rain in the valley|A\xc3\xb1o: 1956|Duracion: 3:40|"),
            std::string::npos)
      << item;
  EXPECT_EQ(joined(device_screen("apagando.png")), "Apagando...|");
  EXPECT_EQ(joined(device_screen("off.png")), "");
}

}  // namespace
