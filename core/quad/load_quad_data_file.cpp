#include "core/quad/load_quad_data_file.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

std::shared_ptr<QuadDataFile> loadQuadDataFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFile(path, quadFileSizeLimit);
    } catch (const FileReadError&) {
        return nullptr;
    }
    if (!isValidUtf8(bytes)) return nullptr;

    auto file = std::make_shared<QuadDataFile>();
    // A text that ends in a line feed gives a last empty line: screens count it.
    file->rawQuadData = splitLines(bytes, {.keepEmptyLastLine = true});
    file->fileName = path.filename().string();
    return file;
}

}  // namespace palomir
