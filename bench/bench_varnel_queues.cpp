// VarnelRIPQueue::allQueues() against a private cupsd (scripts/test-cups) holding 10 and
// then 40 VarnelRIP-like queues whose PPDs are about 400 KB each. The print layout calls it
// on every VarnelRIP print, so its cost must grow no more than linearly with the queues,
// and a warm call (PPDs unchanged, copies only revalidated) must cost a fraction of a cold one.
// The growth is judged on a server of 40 queues and a second one of 10 timed in turns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cups/cups.h>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "rip/varnel_rip_queue.h"

namespace {

using namespace palomir;

const std::filesystem::path kSource(PALOMIR_SOURCE_DIR);

class Server {
public:
    // The server the benchmarks add queues to, and a second one that keeps 10, so that the
    // two sizes can be timed in turns.
    static Server& shared() {
        static Server server;
        return server;
    }
    static Server& ofTen() {
        static Server server;
        server.ensureQueues(10);
        return server;
    }
    bool running() const { return running_; }
    // Points this process's CUPS clients at this server.
    void use() const {
        for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        cupsSetServer(nullptr);
    }
    // Adds queues until `count` VarnelRIP-like bench queues exist.
    void ensureQueues(int count) {
        use();
        for (; queues_ < count; ++queues_) {
            ProcessRunner lpadmin{
                "lpadmin",
                {"-p", "Bench_" + std::to_string(queues_), "-E", "-v", "file:///dev/null", "-P", ppd_.string()}};
            lpadmin.mergeOutput = true;
            lpadmin.run();
        }
    }
    ~Server() {
        if (!dir_.empty()) {
            ProcessRunner{kSource / "scripts" / "test-cups", {"stop", (dir_ / "server").string()}}.run();
            std::filesystem::remove_all(dir_);
        }
    }

private:
    Server() {
        dir_ = makePrivateTemporaryDirectory("palomir-bench-cupsd");
        ProcessRunner start{kSource / "scripts" / "test-cups", {"start", (dir_ / "server").string()}};
        start.mergeOutput = true;
        if (start.run().exitStatus != 0) return;
        std::ifstream env(dir_ / "server" / "env");
        for (std::string line; std::getline(env, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) environment_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
        use();
        // A VarnelRIP PPD padded with comments to about 400 KB.
        std::string text = readFile(kSource / "rip" / "testdata" / "ppd" / "Varnel_Fixture.ppd");
        while (text.size() < 400 * 1024) text += "*% padding line of a large VarnelRIP PPD, as vendors ship them\n";
        ppd_ = dir_ / "large.ppd";
        writeFileAtomically(ppd_, text);
        running_ = true;
    }
    std::filesystem::path dir_;
    std::filesystem::path ppd_;
    std::vector<std::pair<std::string, std::string>> environment_;
    int queues_ = 0;
    bool running_ = false;
};

RipContext contextWith(std::shared_ptr<PpdSource> ppds) {
    RipContext ctx;
    ctx.printers = std::make_shared<LibCupsPrinters>();
    ctx.ppds = std::move(ppds);
    return ctx;
}

void BM_AllQueuesCold(benchmark::State& state) {
    auto& server = Server::shared();
    if (!server.running()) return state.SkipWithError("no private cupsd");
    server.ensureQueues(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        auto ctx = contextWith(std::make_shared<CupsPpdSource>());  // no copies yet: every PPD transferred
        found = VarnelRIPQueue::allQueues(ctx).size();
    }
    state.counters["queues"] = static_cast<double>(found);
}

void BM_AllQueuesWarm(benchmark::State& state) {
    auto& server = Server::shared();
    if (!server.running()) return state.SkipWithError("no private cupsd");
    server.ensureQueues(static_cast<int>(state.range(0)));
    auto ppds = std::make_shared<CupsPpdSource>();
    auto ctx = contextWith(ppds);
    VarnelRIPQueue::allQueues(ctx);  // the first call fills the copies
    size_t found = 0;
    for (auto _ : state) found = VarnelRIPQueue::allQueues(ctx).size();
    state.counters["queues"] = static_cast<double>(found);
    state.counters["revalidated"] = static_cast<double>(ppds->revalidatedCopies());
}
// In this order: the queues are only ever added.
BENCHMARK(BM_AllQueuesCold)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllQueuesWarm)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllQueuesCold)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllQueuesWarm)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold calls on the server of 40 queues and on the one of 10 in turns, judged by the median
// of the turns' ratios.
void BM_AllQueuesColdScaling(benchmark::State& state) {
    Server& large = Server::shared();
    Server& small = Server::ofTen();
    if (!large.running() || !small.running()) return state.SkipWithError("no private cupsd");
    large.ensureQueues(40);
    auto cold = [](Server& server) {
        return [&server] {
            server.use();
            benchmark::DoNotOptimize(VarnelRIPQueue::allQueues(contextWith(std::make_shared<CupsPpdSource>())));
        };
    };
    std::vector<double> ratios;
    for (auto _ : state) ratios = bench::interleavedRatios(cold(large), cold(small), 11);
    large.use();
    state.counters["large_over_small"] = bench::median(ratios);
    // Linear would be 4; the median lay between 3.60 and 4.12 in 14 runs here, each of 11
    // turns. Work that grew with the square of the queues would give 16.
    bench::expectMedianAtMost("all queues cold, 40 over 10, interleaved", ratios, 4.5);
}
BENCHMARK(BM_AllQueuesColdScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("all queues, 40 queues warm over cold", "BM_AllQueuesWarm/40/real_time",
                     "BM_AllQueuesCold/40/real_time", bench::Goal::atMost, 0.5),
};

}  // namespace
