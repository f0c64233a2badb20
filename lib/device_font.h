// The firmware's own 8x16 font (firmware/common/src/font8x16.cpp) compiled for the host:
// 256 glyphs of 16 row bytes, row 0 at the top, bit 7 the leftmost column.
#pragma once

extern "C" const unsigned char font[4096];
