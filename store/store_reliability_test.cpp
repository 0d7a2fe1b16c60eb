/*
 * Checks what is left on disk when separate processes write to the store. One test has a helper
 * process killed at chosen points and compares the ids it printed with the rows in the file; the
 * other lets two helpers write at the same time and counts the rows. Both finish with SQLite's own
 * integrity check.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// Blocks until the helper ends or four minutes pass.
ProcessResult helper(std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = PALOMIR_STORE_HELPER;
    runner.arguments = std::move(arguments);
    runner.timeout = std::chrono::minutes(4);
    return runner.run();
}

// A writer killed at any point leaves every committed job whole and the file consistent.
TEST(StoreReliability, KilledWriterLeavesCommittedJobsWhole) {
    for (const char* mode : {"after-job-row", "after-two-images", "between-transactions"}) {
        palomir::testing::TempDir dir;
        const auto file = dir / "Varnel.sqlite";
        // The returned connection is dropped at once, so the test holds none open while the helper
        // writes.
        testing::migratedDatabase(file);
        auto result = helper({"record", file.string(), "10", mode, "5"});
        // Proves that the helper reached its kill point and did not finish or fail by itself.
        EXPECT_EQ(result.terminatingSignal, SIGKILL) << mode << ": " << result.standardError;

        std::vector<std::string> printed;
        std::istringstream lines(result.standardOutput);
        for (std::string id; lines >> id;) printed.push_back(id);
        // Killed between transactions, the helper has already committed and printed a sixth job.
        // In the other modes the kill falls inside the sixth job, which must leave no trace.
        EXPECT_EQ(printed.size(), std::string(mode) == "between-transactions" ? 6u : 5u) << mode;
        for (const auto& id : printed)
            EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM job_images WHERE job_id = " + id), "3\n") << mode;
        // Looks at the jobs in the file, printed or not, so a half-written job would show up here.
        EXPECT_EQ(sqliteCLI(file,
                            "SELECT COUNT(*) FROM jobs WHERE "
                            "(SELECT COUNT(*) FROM job_images WHERE job_id = jobs.id) <> 3"),
                  "0\n")
            << mode;
        EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM jobs"), std::to_string(printed.size()) + "\n") << mode;
        EXPECT_EQ(sqliteCLI(file, "PRAGMA integrity_check"), "ok\n") << mode;
        EXPECT_EQ(sqliteCLI(file, "PRAGMA foreign_key_check"), "") << mode;
    }
}

TEST(StoreReliability, TwoProcessesWritingAtOnceBothFinish) {
    palomir::testing::TempDir dir;
    const auto file = dir / "Varnel.sqlite";
    testing::migratedDatabase(file);
    const std::vector<std::string> mixed = {"mixed", file.string(), "500"};
    // Both get the same arguments: 2 x 500 jobs make 1000, and three images per job make 3000.
    // Fewer rows would mean a lost write.
    const auto results = testing::runHelpersTogether({mixed, mixed});
    for (const auto& r : results) {
        EXPECT_EQ(r.exitStatus, 0) << r.standardError;
        EXPECT_EQ(r.standardOutput, "done\n");
    }
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM jobs"), "1000\n");
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM job_images"), "3000\n");
    EXPECT_EQ(sqliteCLI(file, "PRAGMA integrity_check"), "ok\n");
}

}  // namespace
}  // namespace palomir
