// The PPD head reader and the version word take any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rip/printer_directory.h"

// Runs both readers over the same raw text and aborts when a nickname holds a newline or a version
// word breaks its shape; an absent result passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto header = palomir::PPDFilterProbe::parseHeader(text);
    if (header.nickName && header.nickName->find('\n') != std::string::npos) std::abort();
    auto word = palomir::PrinterDriverKind::versionWord(text);
    // A word such as 10.4 passes, while 104 and .4 abort.
    if (word && (word->empty() || word->find('.') == std::string::npos || word->front() == '.')) std::abort();
    return 0;
}
