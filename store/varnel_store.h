#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/varnel_database.h"

namespace palomir {

// The process-wide handle to the shared store "Varnel.sqlite". Start-up configures it once;
// afterwards every part of the application takes the open connection from here.
class VarnelStore {
public:
    struct Migration {
        std::int32_t version;
        std::vector<std::string> statements;
    };

    static VarnelStore& shared();
    // Private instances for tests; the application uses only shared().
    static std::unique_ptr<VarnelStore> makeForTesting();

    std::string sourceApp() const;
    std::shared_ptr<VarnelDatabase> database() const;

    // Sets sourceApp on every call; opens and migrates the store only while none is open.
    void configure(const std::string& sourceApp, const std::optional<std::filesystem::path>& storeURL = {});

    // $XDG_DATA_HOME/Varnel/Varnel.sqlite (default ~/.local/share), folders created on the way.
    static std::filesystem::path defaultStoreURL();

    std::shared_ptr<VarnelDatabase> requireDatabase() const;

    // Tests only: releases the open connection so that the next configure() opens the file it
    // names, as at start-up; connections already handed out stay open until their holders drop them.
    void closeForTesting();

    static const std::vector<Migration>& migrations();
    static void migrate(VarnelDatabase& database);
    static void applyMigration(const Migration& migration, VarnelDatabase& database);

private:
    VarnelStore() = default;

    mutable std::mutex mutex_;  // guards sourceApp_ and database_
    std::mutex configureMutex_;
    std::string sourceApp_ = "Unknown";
    std::shared_ptr<VarnelDatabase> database_;
};

}  // namespace palomir
