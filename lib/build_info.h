// When and from what the host programs were built: written at every build by
// cmake/build-info.cmake (build/lib/build_info.cpp).
#pragma once

namespace build_info {

extern const char* const kCommit;  // `git describe --always --dirty` of the source tree, or "unknown commit"
extern const char* const kDate;    // the day of the build, UTC: "2025-01-04"

}  // namespace build_info
