#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {

// compact: no whitespace between tokens; pretty: JsonWriter's indented style.
enum class JsonLayout { compact, pretty };

// Strict, all-or-nothing readers of .plm version 1 and .plmc text. A missing or null
// required key, a value of the wrong JSON type anywhere, a number outside a double's
// range and an "inkTypeDict" value outside the five role names all give nullopt;
// unknown keys ("version" included) are ignored. Nothing beyond the types is checked.
std::optional<PLMInkProfileStruct> decodePLMInkProfileStruct(std::string_view text);
std::optional<PLMInkComponent> decodePLMInkComponent(std::string_view text);

// UTF-8 JSON without a byte-order mark; absent values are left out. nullopt when a number
// is not finite, so that nothing half-valid is ever written.
std::optional<std::string> encode(const PLMInkProfileStruct& document, JsonLayout layout);
std::optional<std::string> encode(const PLMInkComponent& component, JsonLayout layout);

// The file's bytes decoded; nullopt when it cannot be read or does not decode.
std::optional<PLMInkProfileStruct> readPLMInkProfileStruct(const std::filesystem::path& path);
std::optional<PLMInkComponent> readPLMInkComponent(const std::filesystem::path& path);

// A profile of many components with their measurements is a few MiB of JSON at most.
inline constexpr std::uint64_t plmFileSizeLimit = 64u << 20;

// The whole text of a .plm or .plmc, or nullopt when it cannot be read, is not a regular
// file or is larger than plmFileSizeLimit. Never throws.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace palomir
