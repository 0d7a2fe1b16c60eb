/*
 * Makes, reads and prints 16-byte identifiers. random() fills the bytes and then stamps the
 * version and variant bits; parse() and string() turn the dashed text into bytes and back, in the
 * same order.
 */
#include "platform/foundation/uuid.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <stdexcept>

namespace palomir {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool isDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
}  // namespace

Uuid Uuid::random() {
    Bytes b{};
    // RAND_bytes returns 1 on success; otherwise the kernel is asked, and fewer than 16 bytes
    // count as failure.
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        if (getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size()))
            throw std::runtime_error("No random numbers are available for a new identifier");
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // Keeps six random bits under the top bits 10, so 0xFF becomes 0xBF and the digit printed
    // first is 8, 9, A or B.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps text[i + 1] in range below: the groups have even lengths, so digit
    // pairs never straddle a dash and the last starts at 34.
    if (text.size() != 36) return std::nullopt;
    Bytes b{};
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[k++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(b);
}

std::string Uuid::string() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t k = 0; k < 16; ++k) {
        // Bytes 4, 6, 8 and 10 are the ones printed right after text positions 8, 13, 18 and 23.
        if (k == 4 || k == 6 || k == 8 || k == 10) out += '-';
        out += kDigits[bytes_[k] >> 4];
        out += kDigits[bytes_[k] & 0x0F];
    }
    return out;
}

bool Uuid::isNull() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

}  // namespace palomir
