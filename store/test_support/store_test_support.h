/*
 * Supplies the store's tests with migrated databases, sample records, concurrent helper processes
 * and temporary print queues. The sample builders fill in a small fixed set of fields, and a test
 * then changes what it is about. Helper processes open the same file by its path, which is how
 * tests reach the store from several processes at once.
 */
#pragma once

// Helpers shared by the store's tests.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/process_runner.h"
#include "platform/testing/tool_output.h"
#include "store/print_job_record.h"
#include "store/varnel_database.h"
#include "store/varnel_store.h"

namespace palomir::testing {

// Runs the store helper program (built with the tests) once per argument list, all at the
// same time: each gets a start time 300 ms ahead, appended as its last argument.
inline std::vector<ProcessResult> runHelpersTogether(const std::vector<std::vector<std::string>>& argumentLists) {
    // The system clock is used because its time since the epoch means the same in other processes;
    // a steady clock's value need not.
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch() + std::chrono::milliseconds(300))
                           .count();
    // Sized before the threads start, so each one writes its own element and no lock or
    // reallocation is involved.
    std::vector<ProcessResult> results(argumentLists.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < argumentLists.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The other captures
        // are references, which stay valid because the threads are joined before this function
        // returns.
        threads.emplace_back([&, i] {
            ProcessRunner helper;
            helper.executable = PALOMIR_STORE_HELPER;
            helper.arguments = argumentLists[i];
            helper.arguments.push_back(std::to_string(start));
            helper.timeout = std::chrono::minutes(4);
            results[i] = helper.run();
        });
    }
    for (auto& t : threads) t.join();
    return results;
}

// A new store file at schema 9.
inline std::shared_ptr<VarnelDatabase> migratedDatabase(const std::filesystem::path& file) {
    auto db = VarnelDatabase::open(file.string());
    VarnelStore::migrate(*db);
    return db;
}

// Copies just the characters, without a terminating zero: bytes("{}") has two bytes.
inline Blob bytes(std::string_view s) { return Blob(s.begin(), s.end()); }

inline PrintJobRecord sampleJob(double createdAt, std::string name = "Job", std::string sourceApp = "Palomir-Pro") {
    PrintJobRecord job;
    job.createdAt = createdAt;
    job.sourceApp = std::move(sourceApp);
    job.jobName = std::move(name);
    job.status = "done";
    return job;
}

// Only the path and x vary. Tests pass different x values to tell images apart; the rest is fixed.
inline PrintJobImage sampleImage(std::string path, double x = 0) {
    PrintJobImage image;
    image.filePath = std::move(path);
    image.x = x;
    image.y = 36;
    image.w = 200;
    image.h = 300;
    image.markStyle = "crosshair";
    return image;
}

// A client with these names and nothing else filled in.
inline ClientRecord clientNamed(std::string name, std::optional<std::string> first, std::optional<std::string> last,
                                std::optional<std::string> business) {
    ClientRecord c;
    c.name = std::move(name);
    c.firstName = std::move(first);
    c.lastName = std::move(last);
    c.business = std::move(business);
    return c;
}

// A queue on the private cupsd for one test, removed with the object.
class PrivateQueue {
public:
    // A failing lpadmin does not throw here. Check added() before using the queue; output() holds
    // the text lpadmin printed, errors included, since both streams are merged.
    PrivateQueue(std::string name, const std::filesystem::path& ppd, const std::string& description = {})
        : name_(std::move(name)) {
        ProcessRunner lpadmin;
        lpadmin.executable = "lpadmin";
        // After -p, the -E option enables the queue and makes it accept jobs. The /dev/null device
        // discards what is printed.
        lpadmin.arguments = {"-p", name_, "-E", "-v", "file:///dev/null", "-P", ppd.string()};
        if (!description.empty()) lpadmin.arguments.insert(lpadmin.arguments.end(), {"-D", description});
        lpadmin.mergeOutput = true;
        auto result = lpadmin.run();
        added_ = result.exitStatus == 0;
        output_ = result.standardOutput;
    }
    ~PrivateQueue() {
        // Removes only a queue this object created. A failed creation must not delete another one
        // of that name.
        if (!added_) return;
        ProcessRunner remove;
        remove.executable = "lpadmin";
        remove.arguments = {"-x", name_};
        remove.run();
    }
    // A copy would remove the same queue a second time, and while the first object still uses it.
    PrivateQueue(const PrivateQueue&) = delete;
    PrivateQueue& operator=(const PrivateQueue&) = delete;
    bool added() const { return added_; }
    const std::string& output() const { return output_; }

private:
    std::string name_;
    bool added_ = false;
    std::string output_;
};

}  // namespace palomir::testing
