/*
 * Builds one list of the media files, with the SDRAM address and size of each taken from the
 * firmware's own header, and derives the other results from it. The manifest, the gdb script and
 * the lookup of a track by file name all walk that list, so a change to an item reaches them
 * together. The list is made on first use and not changed afterwards. The titles stand apart in a
 * table of their own and are reached by index alone.
 */
#include "tools/mkmedia/catalogue.h"

#include <cstdio>
#include <filesystem>

#include "firmware/catalogo.h"

namespace mkmedia {

// The static is initialised once, even if threads make the first call together, and the reference
// stays valid until the program ends. The order is the logo, covers 0 to 9, then tracks 0 to 9: 21
// items, in the order the manifest and the script print them.
const std::vector<Item>& catalogue() {
  static const std::vector<Item> items = [] {
    const std::uint32_t covers[10] = {CARATULA0_DIR, CARATULA1_DIR, CARATULA2_DIR, CARATULA3_DIR, CARATULA4_DIR,
                                      CARATULA5_DIR, CARATULA6_DIR, CARATULA7_DIR, CARATULA8_DIR, CARATULA9_DIR};
    const std::uint32_t tracks[10] = {PISTA0_DIR, PISTA1_DIR, PISTA2_DIR, PISTA3_DIR, PISTA4_DIR,
                                      PISTA5_DIR, PISTA6_DIR, PISTA7_DIR, PISTA8_DIR, PISTA9_DIR};
    // Runs parallel to tracks: position i in both must belong to the same track, as the loop below
    // pairs them by index alone.
    const std::uint32_t sizes[10] = {PISTA0_SIZE, PISTA1_SIZE, PISTA2_SIZE, PISTA3_SIZE, PISTA4_SIZE,
                                     PISTA5_SIZE, PISTA6_SIZE, PISTA7_SIZE, PISTA8_SIZE, PISTA9_SIZE};
    std::vector<Item> v;
    // The logo belongs to no numbered entry, hence the index -1.
    v.push_back({"logo.bmp", LOGO_DIR, PICTURE_SIZE, Kind::Picture, -1});
    for (int i = 0; i < 10; ++i)
      v.push_back({"caratula" + std::to_string(i) + ".bmp", covers[i], PICTURE_SIZE, Kind::Picture, i});
    for (int i = 0; i < 10; ++i)
      v.push_back({"pista" + std::to_string(i) + ".wav", tracks[i], sizes[i], Kind::Track, i});
    return v;
  }();
  return items;
}

// Drops the directory and compares the rest exactly, including case: my-media/pista3.wav gives 3,
// pista3.wav.bak gives nothing. Covers are skipped by their kind, since they carry an index too.
std::optional<int> track_named_by(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  for (const Item& it : catalogue())
    if (it.kind == Kind::Track && it.file == name) return it.index;
  return std::nullopt;
}

const char* item_title(int index) {
  static constexpr const char* kTitles[10] = {"All the rain in the valley",
                                              "Wait for Noon",
                                              "Quiet Orchard",
                                              "Gravel Road",
                                              "Salt and Iron",
                                              "G. Aldebaran",
                                              "Marlow Street",
                                              "Glass Harbour",
                                              "T. Wandering",
                                              "Keep the Lamp"};
  // In C++ the remainder of a negative number is negative or zero, so 10 is added before the
  // second remainder: -1 becomes 9, and 12 becomes 2. The table is thus never read outside its ten
  // entries.
  return kTitles[((index % 10) + 10) % 10];
}

std::string manifest_text() {
  std::string out = "# file  SDRAM address  size in bytes\n";
  char line[96];
  for (const Item& it : catalogue()) {
    // The longest name has 13 characters, so a line takes at most 37 and fits the buffer; snprintf
    // would cut a longer one rather than write past the end.
    std::snprintf(line, sizeof line, "%-14s 0x%08x %u\n", it.file.c_str(), it.address, it.size);
    out += line;
  }
  return out;
}

std::string gdb_script() {
  std::string out =
      "# Loads the media content onto an S3CEV40 board at its SDRAM addresses, after the\n"
      "# firmware (build/firmware/load-image.gdb). From the directory holding the files, once\n"
      "# gdb (gdb-multiarch or arm-none-eabi-gdb) is connected to the board:\n"
      "#   (gdb) source load-media.gdb\n";
  char line[96];
  for (const Item& it : catalogue()) {
    // With "binary", gdb's restore copies the raw file to the address given, so no size is needed.
    // The file names carry no directory, which is why gdb must run where the files are.
    std::snprintf(line, sizeof line, "restore %s binary 0x%08x\n", it.file.c_str(), it.address);
    out += line;
  }
  return out;
}

}  // namespace mkmedia
