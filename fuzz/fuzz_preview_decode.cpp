// The first byte picks the file kind; the rest is the file. Every decodable document is
// then turned into its page.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "preview/ql_document.h"
#include "preview/ql_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view names[] = {"f.plm", "f.plmc", "f.quad", "f.vdn", "f.vcp", "f.txt"};
    const std::string_view fileName = names[data[0] % 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const palomir::QLPageView page = palomir::makePageView(palomir::QLDocument::decode(bytes, fileName));
        (void)page;
    } catch (const palomir::QLDocumentError&) {
    }
    return 0;
}
