// Print tickets come back from the shared store and from imported archives: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/printing/print_ticket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto ticket = palomir::PrintTicket::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ticket) {
        // Whatever reads back must write and read back the same.
        auto bytes = ticket->encode();
        if (!bytes || palomir::PrintTicket::decode(*bytes) != ticket) std::abort();
    }
    return 0;
}
