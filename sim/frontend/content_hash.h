// What a run was made from, as hashes a person can check with sha256sum: the ELF image
// the board ran, the media content placed in SDRAM, a snapshot file. The snapshot file
// and the input log carry them, so that a snapshot or a log made from another image or
// other media is known for what it is.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sim::frontend {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);
// Two lowercase hexadecimal digits a byte: a digest as sha256sum prints it.
std::string to_hex(std::span<const std::uint8_t> bytes);
// Whether `text` is a hash as to_hex writes it.
bool is_hash(std::string_view text);

// The hash of a file's bytes: `sha256sum FILE` prints the same. Throws inputfile::Error
// naming the file.
std::string file_hash(const std::string& path);

// The hash of a media directory: of the lines `sha256sum manifest.txt FILE...` prints
// for the manifest and each item it lists, in its order, so that
//   cd DIR && sha256sum manifest.txt $(grep -v '^#' manifest.txt | cut -d' ' -f1) | sha256sum
// prints the same. Throws MediaError naming the manifest or the item's file.
std::string media_hash(const std::string& dir);

}  // namespace sim::frontend
