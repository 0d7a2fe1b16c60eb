// The desktop entry, the MIME types and the shipped charts, checked with the desktop's own tools.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Rooted at PALOMIR_SOURCE_DIR, so the tests check the files in the source tree and not copies
// installed on the machine.
const fs::path desktopFolder = fs::path(PALOMIR_SOURCE_DIR) / "app/shell/desktop";

// Runs one tool to its end with the given extra environment and hands back exit status and both
// outputs unjudged, so each test decides what counts as failure. The 60 second timeout keeps a
// hanging tool from holding up the suite.
ProcessResult run(const std::string& tool, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    ProcessRunner runner;
    runner.executable = tool;
    runner.arguments = std::move(args);
    runner.environmentAdditions = std::move(env);
    runner.timeout = 60s;
    return runner.run();
}

TEST(DesktopFiles, DesktopEntryValidates) {
    auto result = run("desktop-file-validate", {(desktopFolder / "palomir-pro.desktop").string()});
    EXPECT_EQ(result.exitStatus, 0);
    // Exit status 0 is not enough: the validator can print warnings or hints and still succeed.
    // Requiring both streams to be empty makes these fail the test too.
    EXPECT_EQ(result.standardOutput + result.standardError, "");
}

// Builds a private MIME database in a temporary data folder, then asks two independent readers
// about sample files: Qt through the probe program, and GIO through its command line tool. Both
// children get the same XDG_DATA_HOME, which is what makes them see the new types.
TEST(DesktopFiles, MimeTypesAreKnownToQt) {
    palomir::testing::TempDir data;
    // The tool reads type definitions from the packages folder below the directory it is given,
    // and copy_file() creates no parent folders, so this must exist first.
    fs::create_directories(data / "mime" / "packages");
    fs::copy_file(desktopFolder / "palomir-pro.xml", data / "mime" / "packages" / "palomir-pro.xml");
    auto update = run("update-mime-database", {(data / "mime").string()}, {{"XDG_DATA_HOME", data.path().string()}});
    EXPECT_EQ(update.exitStatus, 0);
    EXPECT_EQ(update.standardError, "");

    palomir::testing::TempDir samples;
    // Each sample is written through a temporary stream, which closes at the end of its statement,
    // so the content is on disk before a child process reads it.
    std::ofstream(samples / "curve.quad") << "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n0\n";
    for (const char* name : {"a.plmc", "a.plm", "a.vcp", "a.vdn"}) std::ofstream(samples / name) << "{}";
    const char* cxf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources/>\n</cc:CxF>\n";
    // The same CxF text goes under all three names, so chart.mxf sets its name against its
    // content.
    for (const char* name : {"chart.cxf", "chart.cmxf", "chart.mxf"}) std::ofstream(samples / name) << cxf;
    // An MXF video's first bytes: its partition pack key.
    std::ofstream(samples / "clip.mxf") << std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01", 12);
    std::vector<std::string> files;
    for (const char* name :
         {"curve.quad", "a.plmc", "a.plm", "a.vcp", "a.vdn", "chart.cxf", "chart.cmxf", "chart.mxf", "clip.mxf"})
        files.push_back((samples / name).string());
    // Qt reads the MIME database once per process, so a fresh child looks.
    auto probe = run(PALOMIR_MIME_PROBE, files, {{"XDG_DATA_HOME", data.path().string()}});
    ASSERT_EQ(probe.exitStatus, 0) << probe.standardOutput << probe.standardError;
    // The probe prints bare file names, so samples/a.plm appears as "MIME a.plm=...". The "="
    // right after the name keeps a.plm from matching the line for a.plmc. Each line is searched
    // for on its own, so their order does not matter.
    for (const char* expected : {"MIME curve.quad=text/x-quadtonerip-quad", "MIME a.plmc=application/x-palomir-plmc",
                                 "MIME a.plm=application/x-palomir-plm", "MIME a.vcp=application/x-palomir-vcp",
                                 "MIME a.vdn=application/x-palomir-vdn", "MIME chart.cxf=application/x-cxf",
                                 "MIME chart.cmxf=application/x-cxf",
                                 // .mxf stays MXF video: the CxF type does not take the name over.
                                 "MIME chart.mxf=application/mxf", "MIME clip.mxf=application/mxf"}) {
        EXPECT_NE(probe.standardOutput.find(expected), std::string::npos) << expected << "\n" << probe.standardOutput;
    }
    // A CxF file whose name says nothing is known by its root element, as the desktop's file
    // manager types it.
    fs::copy_file(samples / "chart.cxf", samples / "chart");
    // GIO_USE_VFS=local makes gio read the file directly, without needing a desktop session's file
    // system service.
    auto gio = run("gio", {"info", "-a", "standard::content-type", (samples / "chart").string()},
                   {{"XDG_DATA_HOME", data.path().string()}, {"GIO_USE_VFS", "local"}});
    ASSERT_EQ(gio.exitStatus, 0) << gio.standardError;
    EXPECT_NE(gio.standardOutput.find("standard::content-type: application/x-cxf"), std::string::npos)
        << gio.standardOutput;
}

// Reads the shipped charts' TIFF tags as tiffinfo prints them; the pixels themselves are not
// compared.
TEST(DesktopFiles, ShippedChartsAreGreyWithResolutionAndTheirTargetData) {
    fs::path charts = fs::path(PALOMIR_SOURCE_DIR) / "app/shell/testcharts/resources/TestCharts";
    for (const char* name : {"Step Wedge 21", "Step Wedge 51"}) {
        auto info = run("tiffinfo", {(charts / (std::string(name) + ".tif")).string()});
        ASSERT_EQ(info.exitStatus, 0) << name;
        EXPECT_NE(info.standardOutput.find("Samples/Pixel: 1"), std::string::npos) << name;
        EXPECT_NE(info.standardOutput.find("Bits/Sample: 8"), std::string::npos) << name;
        // The cut-off text accepts min-is-black as well as min-is-white, since either one is
        // greyscale.
        EXPECT_NE(info.standardOutput.find("Photometric Interpretation: min-is-"), std::string::npos) << name;
        EXPECT_NE(info.standardOutput.find("Resolution: "), std::string::npos) << name;
        // The target data shares the chart's base name: "Step Wedge 21.tif" needs "Step Wedge
        // 21.ti2" beside it.
        EXPECT_TRUE(fs::exists(charts / (std::string(name) + ".ti2"))) << name;
    }
}

}  // namespace
}  // namespace palomir
