#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomir {

enum class TextEncoding { utf8, utf16, utf16LittleEndian, utf16BigEndian, windows1252, isoLatin1, macRoman };

// Decodes bytes to UTF-8. Fails (nullopt) on invalid UTF-8, lone UTF-16 surrogates and
// the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
// `utf16` honours a byte-order mark and assumes big-endian without one;
// the explicit byte orders skip a matching BOM. ISO Latin 1 never fails. `utf8` keeps a
// leading UTF-8 byte-order mark: readers that sniff marks drop it themselves.
std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding);
// Encodes UTF-8 text; nullopt when the text is not UTF-8 or a character has no place in the
// encoding. `utf16` writes a byte-order mark and then little-endian units.
std::optional<std::string> encodeText(std::string_view utf8, TextEncoding encoding);

}  // namespace palomir
