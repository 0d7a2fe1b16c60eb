// A second launch's hand-over message, as the first instance receives it: in pieces whose
// sizes the first byte chooses (every piece is fed, also after a complete message). The
// pieces must not change the answer, and a message taken whole must be exactly the encoding
// of the paths it gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/handover_message.h"

using palomir::handover::Decoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);

    Decoder whole;
    const auto answer = whole.feed(message.data(), message.size());
    Decoder pieces;
    auto status = Decoder::Status::needMore;
    for (std::size_t at = 0; at < message.size() && status != Decoder::Status::refused; at += piece) {
        const auto part = message.substr(at, piece);
        status = pieces.feed(part.data(), part.size());
    }
    if (message.empty()) status = pieces.feed(nullptr, 0);
    if (status != answer) std::abort();
    if (answer == Decoder::Status::complete) {
        if (pieces.paths() != whole.paths()) std::abort();
        if (palomir::handover::encode(whole.paths()) != message) std::abort();
    }
    if (answer == Decoder::Status::refused && whole.reason().empty()) std::abort();
    return 0;
}
