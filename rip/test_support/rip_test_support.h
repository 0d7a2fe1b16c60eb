#pragma once

// Shared by the tests of this folder only.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/temp_home.h"
#include "rip/rip_paths.h"

namespace palomir::rip_test {

inline std::vector<double> ramp(double top, size_t count = 256) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = top * static_cast<double>(i) / static_cast<double>(count - 1);
    return out;
}

inline std::string golden(const std::string& name) {
    return readFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / "golden" / name);
}

inline std::string jq(const std::vector<std::string>& arguments, const std::string& input) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = arguments;
    runner.standardInput = input;
    ProcessResult result = runner.run();
    if (result.exitStatus != 0) return "jq failed: " + result.standardError;
    return result.standardOutput;
}

// Empty when jq reads the text as JSON whose keys are sorted at every level and that
// holds no null; otherwise what is wrong.
inline std::string jqProblems(const std::string& text) {
    std::string parsed = jq({"-e", "."}, text);
    if (parsed.rfind("jq failed", 0) == 0) return parsed;
    std::string compact = jq({"-c", "."}, text);
    std::string sorted = jq({"-S", "-c", "."}, text);
    if (compact != sorted) return "keys are not sorted";
    std::string nulls = jq({"[.. | select(. == null)] | length"}, text);
    if (nulls != "0\n") return "nulls: " + nulls;
    return {};
}

// Temporary QuadToneRIP and VarnelRIP roots, a PPD folder, fake printers and the fake
// tools of scripts/fake-rip, with tool timeouts of one second. The tools log their
// arguments and act out the files of scenario() (see scripts/fake-rip/fake-tool).
class FakeRip {
public:
    palomir::testing::TempDir dir;
    RipContext ctx;
    std::shared_ptr<print_test::FakePrinters> printers = print_test::fakePrinters();

    FakeRip() {
        std::filesystem::create_directories(dir / "ppd");
        std::filesystem::create_directories(dir / "scenario");
        ctx.paths.quadToneRIPRoot = dir / "QTR";
        ctx.paths.quadToneRIPProfilesFolder = dir / "Profiles";
        ctx.paths.quadToneRIPDownloadsURL = "https://downloads.example/qtr";
        ctx.paths.varnelRIPRoot = dir / "VarnelRIP";
        ctx.paths.varnelRIPToolsFallbackFolder = dir / "local-bin";
        ctx.paths.lpoptions = dir / "lpoptions";
        ctx.paths.ripToolTimeout = std::chrono::seconds(1);
        ctx.paths.lpoptionsTimeout = std::chrono::seconds(1);
        ctx.printers = printers;
        ctx.ppds = std::make_shared<FolderPpdSource>(dir / "ppd");
        ::setenv("FAKE_RIP_LOG", (dir / "tool.log").c_str(), 1);
        ::setenv("FAKE_RIP_SCENARIO", (dir / "scenario").c_str(), 1);
    }
    ~FakeRip() {
        ::unsetenv("FAKE_RIP_LOG");
        ::unsetenv("FAKE_RIP_SCENARIO");
    }

    static std::filesystem::path fakeTool() {
        return std::filesystem::path(PALOMIR_SOURCE_DIR) / "scripts" / "fake-rip" / "fake-tool";
    }
    // Copies the fake tool to <folder>/<name>, executable.
    std::filesystem::path installTool(const std::filesystem::path& folder, const std::string& name) const {
        std::filesystem::create_directories(folder);
        auto path = folder / name;
        std::filesystem::copy_file(fakeTool(), path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    void installQuadInstall() const { installTool(ctx.paths.quadToneRIPRoot / "bin", "quadinstall"); }
    void installVarnelTools() const {
        installTool(ctx.paths.varnelBundleToolsFolder(), "varnel-curves");
        installTool(ctx.paths.varnelBundleToolsFolder(), "varnel-queue");
    }
    // Each entry is a file of the scenario folder: output, stderr, status, copy-to, sleep,
    // grandchild. Earlier files are removed.
    void scenario(const std::vector<std::pair<std::string, std::string>>& files) const {
        std::filesystem::remove_all(dir / "scenario");
        std::filesystem::create_directories(dir / "scenario");
        for (const auto& [name, content] : files) std::ofstream(dir / "scenario" / name, std::ios::binary) << content;
    }
    // Each run's argument list, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream log(dir / "tool.log");
        std::vector<std::string> current;
        for (std::string line; std::getline(log, line);) {
            if (line == "--") {
                out.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return out;
    }
    void clearCalls() const { std::filesystem::remove(dir / "tool.log"); }
};

}  // namespace palomir::rip_test
