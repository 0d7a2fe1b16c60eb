// A print-history archive from another machine, decoded and imported into a fresh store:
// the import writes every job it takes, and importing the same archive again takes none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/decoding_error.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    PrintJobArchive archive;
    try {
        archive = PrintJobArchive::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodingError&) {
        return 0;
    }
    auto database = VarnelDatabase::open(":memory:");
    VarnelStore::migrate(*database);
    PrintJobStore store(database);
    try {
        const auto first = store.importArchive(archive);
        if (first.imported + first.skipped != static_cast<std::int64_t>(archive.jobs.size())) std::abort();
        if (database->scalarInt64("SELECT COUNT(*) FROM jobs") != first.imported) std::abort();
        const auto again = store.importArchive(archive);
        if (again.imported != 0) std::abort();
    } catch (const VarnelDatabaseError&) {
        // An archive of a newer format is refused as a whole, and nothing is written.
        if (database->scalarInt64("SELECT COUNT(*) FROM jobs") != 0) std::abort();
    }
    return 0;
}
