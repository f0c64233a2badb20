// The libFuzzer entry of one target, chosen when it is compiled (FUZZ_TARGET).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FUZZ_TARGET(fuzz::Input(data, size));
  return 0;
}
