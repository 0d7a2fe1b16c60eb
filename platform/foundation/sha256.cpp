/*
 * Computes SHA-256 with OpenSSL, over bytes in memory or over a file read in pieces. Both
 * functions feed a DigestContext and finish it with hex(); trouble in OpenSSL throws, while a file
 * that cannot be opened or read gives nullopt.
 */
#include "platform/foundation/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "platform/foundation/regular_file.h"

namespace palomir {

namespace {

// Good for one digest: after hex() has finalised the context, it takes no more data without a new
// initialisation. The context is freed even when the constructor throws, because the member is
// already built by then.
struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    DigestContext() {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void update(const void* data, size_t size) {
        if (EVP_DigestUpdate(ctx.get(), data, size) != 1) throw std::runtime_error("SHA-256 update failed");
    }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        out.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            // High half first, so the byte 0xBA becomes "ba".
            out += kDigits[digest[i] >> 4];
            out += kDigits[digest[i] & 0x0F];
        }
        return out;
    }
};

constexpr size_t kPieceSize = 1048576;

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    DigestContext d;
    d.update(bytes.data(), bytes.size());
    return d.hex();
}

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path) {
    // A FIFO or device named by a stored path must never hang or stream forever into the digest.
    auto opened = RegularFile::open(path);
    auto* file = std::get_if<RegularFile>(&opened);
    if (!file) return std::nullopt;
    DigestContext d;
    // The callback always asks for more, so a false result here means that reading failed.
    if (!file->readPieces(kPieceSize, [&](std::span<const char> piece) {
            d.update(piece.data(), piece.size());
            return true;
        }))
        return std::nullopt;
    return d.hex();
}

}  // namespace palomir
