// The fuzz targets on every input kept for them: the seeds of fuzz/corpus/NAME and the
// inputs of fuzz/regressions/NAME that once crashed a parser or made it allocate without
// bound. Each must end in its parser's own error or be taken.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/targets.h"
#include "lib/input_file.h"

namespace {

namespace fs = std::filesystem;

class FuzzCases : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzCases, EveryKeptInputIsTakenOrRefusedByItsParser) {
  const fuzz::Target& t = GetParam();
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(FUZZ_DIR) / kind / t.name;
    if (!fs::exists(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      const std::vector<std::uint8_t> bytes = inputfile::read(e.path().string(), 64u << 20);
      EXPECT_NO_THROW(t.run(bytes)) << e.path();
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seed for " << t.name << " in " << FUZZ_DIR "/corpus";
}

INSTANTIATE_TEST_SUITE_P(Parsers, FuzzCases, ::testing::ValuesIn(fuzz::kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
