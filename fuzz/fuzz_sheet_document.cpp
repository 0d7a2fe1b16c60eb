#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sheet/sheet_document.h"

// The placement JSON arrives from store rows and imported archives; the reader must
// answer every input with a value or none, and what it reads must write again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto image = palomir::decodeSheetJSON<palomir::PlacedImage>(text)) (void)palomir::encodeSheetJSON(*image);
    if (auto doc = palomir::decodeSheetJSON<palomir::SheetDocument>(text)) (void)palomir::encodeSheetJSON(*doc);
    (void)palomir::URL::parse(text);
    return 0;
}
