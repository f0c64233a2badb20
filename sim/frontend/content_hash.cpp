/*
 * Computes SHA-256 hashes of memory, files and media directories through libcrypto, and writes
 * them as hexadecimal text. Bytes in memory and files read piece by piece both go through Digest.
 * A media directory's hash is a hash of hashes: one text line is built for the manifest and for
 * each item, and those lines are hashed in turn, so a change of content, file name or order
 * changes the result.
 */
#include "sim/frontend/content_hash.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "lib/input_file.h"
#include "sim/frontend/media_option.h"

namespace sim::frontend {

namespace {

// SHA-256 over bytes given in parts.
class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("SHA-256 is not available from libcrypto");
  }
  void add(const void* bytes, std::size_t count) { EVP_DigestUpdate(context_.get(), bytes, count); }
  // Ends the computation, so it is called once, after the last add().
  Sha256 finish() {
    Sha256 digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// The file read in pieces, so that an image or a track of any length costs no more memory.
Sha256 hash_file(const std::string& path) {
  const inputfile::File file(path);
  Digest digest;
  std::array<std::uint8_t, 1u << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(file.descriptor(), buffer.data(), buffer.size());
    // A read interrupted by a signal is tried again; a short read is simply added, and only 0 ends
    // the file, so an empty file gives the hash of no bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw inputfile::Error(path, inputfile::reason(errno));
    if (n == 0) return digest.finish();
    digest.add(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

Sha256 sha256(std::span<const std::uint8_t> bytes) {
  Digest digest;
  digest.add(bytes.data(), bytes.size());
  return digest.finish();
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  // High half first: 0xa7 becomes "a7".
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

bool is_hash(std::string_view text) {
  // Uppercase digits are refused, since to_hex never writes them and hashes may be compared as
  // text.
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string file_hash(const std::string& path) { return to_hex(hash_file(path)); }

std::string media_hash(const std::string& dir) {
  const std::string manifest = manifest_path(dir);
  const std::string text = read_manifest(dir);
  // sha256sum's line for each file: the hash, two spaces, the name as given.
  std::string lines =
      to_hex(sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) + "  manifest.txt\n";
  // The text hashed above is the one parsed here, so the hash and the item list come from a single
  // read of the manifest.
  for (const MediaItem& item : parse_manifest(text, manifest)) {
    try {
      lines += file_hash(dir + "/" + item.file) + "  " + item.file + "\n";
    } catch (const inputfile::Error& e) {
      // Rethrown as MediaError, so that callers see one error type whether the manifest or an item
      // fails.
      throw MediaError(e.what() + std::string(" (a media item of the manifest)"));
    }
  }
  return to_hex(sha256({reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()}));
}

}  // namespace sim::frontend
