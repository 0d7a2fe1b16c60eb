// A separate process that drives the shared store, so that tests can run several writers
// against one file and stop a writer abruptly at a chosen point.
//
//   palomir_store_helper configure DB START_MS
//   palomir_store_helper record DB COUNT MODE KILL_AT   (MODE: none, after-job-row,
//                                                         after-two-images, between-transactions)
//   palomir_store_helper claim DB START_MS
//   palomir_store_helper mixed DB COUNT START_MS
//
// START_MS is a wall-clock time in milliseconds since 1970 to wait for, so that several
// helpers begin together. Each printed line is flushed at once.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "store/print_job_store.h"
#include "store/varnel_store.h"

using namespace palomir;

namespace {

// A start time already past returns at once, and text that is no number reads as 0, so it does not
// wait either.
void waitUntil(const char* startMs) {
    const auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(startMs)));
    std::this_thread::sleep_until(start);
}

// Output to a pipe is buffered, and SIGKILL drops what is still in the buffer. The flush lets the
// reader see each line printed before a kill.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Every field follows from n or is constant, so a reader can work out the expected row: n = 7
// gives createdAt 1700000007, "job 7" and "Client 2".
PrintJobRecord job(int n) {
    PrintJobRecord r;
    r.createdAt = 1700000000.0 + n;
    r.sourceApp = "Helper";
    r.jobName = "job " + std::to_string(n);
    r.clientName = "Client " + std::to_string(n % 5);
    r.status = "done";
    r.vendorBlob = Blob(512, 0x5A);
    return r;
}

// Three images per job; n = 7, k = 2 gives "/photos/7-2.tif" at x = 20 with 256 placement bytes of
// value 2.
std::vector<PrintJobImage> images(int n) {
    std::vector<PrintJobImage> list;
    for (int k = 0; k < 3; ++k) {
        PrintJobImage i;
        i.filePath = "/photos/" + std::to_string(n) + "-" + std::to_string(k) + ".tif";
        i.w = 100;
        i.h = 150;
        i.x = 10.0 * k;
        i.placement = Blob(256, static_cast<std::uint8_t>(k));
        list.push_back(std::move(i));
    }
    return list;
}

// A killAt outside 0 to count - 1 matches no job, so the run goes to its end.
int record(const std::string& path, int count, const std::string& mode, int killAt) {
    auto db = VarnelDatabase::open(path);
    PrintJobStore store(db);
    for (int n = 0; n < count; ++n) {
        const bool kill = n == killAt;
        if (kill && mode == "after-job-row") {
            // SIGKILL cannot be caught and runs no destructors, so the process ends inside the
            // callback, before transaction can finish its work.
            db->transaction([&] {
                store.recordJob(job(n), {});
                std::raise(SIGKILL);
            });
        } else if (kill && mode == "after-two-images") {
            db->transaction([&] {
                auto all = images(n);
                store.recordJob(job(n), {all[0], all[1]});
                std::raise(SIGKILL);
            });
        }
        const std::int64_t id = store.recordJobInTransaction(job(n), images(n));
        say(std::to_string(id));
        // The id of job n is already printed and flushed here, so it is the last line the reader
        // gets.
        if (kill && mode == "between-transactions") std::raise(SIGKILL);
    }
    return 0;
}

// Each claim has its own transaction, so several helpers can interleave between jobs. The loop
// ends at the first claim that yields no id.
int claim(const std::string& path) {
    auto db = VarnelDatabase::open(path);
    PrintJobStore store(db);
    while (auto id = db->transaction([&] { return store.claimNextQueuedJobID(); })) say(std::to_string(*id));
    return 0;
}

int mixed(const std::string& path, int count) {
    VarnelStore& shared = VarnelStore::shared();
    shared.configure("Helper", path);
    auto db = shared.requireDatabase();
    PrintJobStore store(db);
    for (int n = 0; n < count; ++n) {
        const std::int64_t id = store.recordJobInTransaction(job(n), images(n));
        // Even n become favorites and the labels cycle through 0 to 7: n = 9 is no favorite and
        // gets label 1.
        store.setFavorite(n % 2 == 0, id);
        store.setColorLabel(n % 8, id);
    }
    say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: palomir_store_helper COMMAND DB ...\n");
        return 2;
    }
    const std::string command = argv[1];
    const std::string path = argv[2];
    try {
        // The argument count includes the program name and must match exactly; a known command
        // with another count ends as unknown, with status 2.
        if (command == "configure" && argc == 4) {
            waitUntil(argv[3]);
            VarnelStore::shared().configure("Helper", path);
            say("ok");
            return 0;
        }
        if (command == "record" && argc == 6) return record(path, std::atoi(argv[3]), argv[4], std::atoi(argv[5]));
        if (command == "claim" && argc == 4) {
            waitUntil(argv[3]);
            return claim(path);
        }
        if (command == "mixed" && argc == 5) {
            waitUntil(argv[4]);
            return mixed(path, std::atoi(argv[3]));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
