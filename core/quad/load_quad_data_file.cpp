#include "core/quad/load_quad_data_file.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/text_encoding.h"

namespace palomir {

std::shared_ptr<QuadDataFile> loadQuadDataFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFile(path);
    } catch (const FileReadError&) {
        return nullptr;
    }
    if (!isValidUtf8(bytes)) return nullptr;

    auto file = std::make_shared<QuadDataFile>();
    file->rawQuadData = splitLines(bytes);
    // The shared splitter drops the piece after a final line feed; screens count it.
    const auto last = bytes.find_last_not_of('\r');
    if (last == std::string::npos || bytes[last] == '\n') file->rawQuadData.emplace_back();
    file->fileName = path.filename().string();
    return file;
}

}  // namespace palomir
