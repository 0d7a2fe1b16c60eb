/*
 * Exercises the loaders with real files in a temporary home and with fake panel and alert services
 * that replay queued answers and record requests. The decoding test feeds bytes made by iconv, so
 * the expected text does not depend on the program's own encoders. The other tests follow a file
 * from panel to lines and recent documents, then check that special and oversized files are
 * refused by the loaders with a message naming the file. Panel answers are queued before the call
 * that consumes them.
 */
#include "core/quad/file_loaders.h"

#include <gtest/gtest.h>

#include "core/printers/ink_descriptor_parser.h"
#include "core/quad/load_quad_data_file.h"
#include "core/quad/test_support/file_loaders_test_fixture.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/settings.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// The bytes of UTF-8 text in another encoding, made by iconv.
std::string iconv(const std::string& to, const std::string& utf8) {
    // Runs the iconv program and returns its raw output, so the tests that use it need that tool
    // on the machine.
    ProcessRunner runner{"iconv", {"-f", "UTF-8", "-t", to}};
    runner.standardInput = utf8;
    return runner.run().standardOutput;
}

TEST(FileLoaders, DecodeTextDataFallbacks) {
    const std::string accents = "Caf\u00e9 \u00e0 l'\u00e9t\u00e9";
    const std::string macRoman = iconv("MACINTOSH", accents);
    // If the bytes were still the UTF-8 ones, the next check would pass through the UTF-8 branch
    // and say nothing about Mac Roman.
    ASSERT_NE(macRoman, accents);
    EXPECT_EQ(decodeTextData(macRoman), accents);                          // A > B: Mac Roman
    EXPECT_EQ(decodeTextData(iconv("LATIN1", "Caf\u00e9")), "Caf\u00e9");  // 0xE9 alone: Windows-1252
    // The euro sign is 0x80 and the two letters are 0xE9 and 0xE8, so the count is 2 against 1 for
    // Windows-1252. Latin-1 would turn 0x80 into a control character.
    EXPECT_EQ(decodeTextData(iconv("CP1252", "\u20ac \u00e9\u00e8")), "\u20ac \u00e9\u00e8");
    EXPECT_EQ(decodeTextData("\x81\xe9\xe9"), "\u0081\u00e9\u00e9");  // undefined in Windows-1252: Latin-1
    EXPECT_EQ(decodeTextData("plain"), "plain");
    // Empty input is valid UTF-8 and gives an empty string, not nullopt; treating an empty file as
    // unreadable is left to readQuadFile.
    EXPECT_EQ(decodeTextData(""), "");
}

using FileLoadersPanels = palomir::testing::FileLoaderTest;

TEST_F(FileLoadersPanels, QuadFilesReadIntoLines) {
    const auto crlf = home.root() / "crlf.quad";
    const auto lf = home.root() / "lf.quad";
    writeFileAtomically(crlf, "## QuadToneRIP K\r\n# K Curve\r\n\r\n0\r\n");
    writeFileAtomically(lf, "## QuadToneRIP K\n# K Curve\n\n0\n");
    auto a = readQuadFile(crlf);
    auto b = readQuadFile(lf);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rawQuadData, b->rawQuadData);
    // The blank line in the middle and the one after the last newline both survive, while the
    // carriage returns are gone.
    EXPECT_EQ(a->rawQuadData, (std::vector<std::string>{"## QuadToneRIP K", "# K Curve", "", "0", ""}));
    EXPECT_EQ(a->fileName, "crlf.quad");
    // The newest comes first: lf was read after crlf.
    EXPECT_EQ(recents.recentDocuments(), (std::vector<std::filesystem::path>{lf, crlf}));

    panels->enqueueOpenResponse({lf});
    auto chosen = openQuadFileWithPanel();
    ASSERT_TRUE(chosen);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Choose a quad file");
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, std::vector<std::string>{"quad"});
    EXPECT_FALSE(panels->openRequests()[0].canChooseDirectories);
    EXPECT_FALSE(panels->openRequests()[0].allowsMultipleSelection);

    panels->enqueueOpenResponse({});  // cancel: nothing, no alert
    EXPECT_EQ(openQuadFileWithPanel(), nullptr);
    EXPECT_TRUE(alerts->alerts().empty());

    // The alert's answer is queued ahead because readQuadFile runs the alert before it returns.
    alerts->enqueueResponse(0);
    EXPECT_EQ(readQuadFile(home.root() / "gone.quad"), nullptr);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Can't open Quad File");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Could not read \u201cgone.quad\u201d. Make sure the file is still there, then try again.");
    // Still two entries, although lf was opened a second time through the panel: a repeated file
    // is not listed twice.
    EXPECT_EQ(recents.recentDocuments().size(), 2u);  // failures are not entered

    alerts->enqueueResponse(0);
    showReadErrorAlert("PLM Component", "x.plmc");
    EXPECT_EQ(alerts->alerts().back().messageText, "Can't open PLM Component File");
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "Could not read \u201cx.plmc\u201d. The file may be damaged or saved in a format this window can't "
              "open. Choose a different file.");

    panels->enqueueOpenResponse({lf});
    // The type only sets up the request. The path that the panel returns is passed on without a
    // check of its extension, so a .quad file comes back here.
    EXPECT_EQ(chooseFileURLOfType("acv"), lf);
    EXPECT_EQ(panels->openRequests().back().title, "Choose a acv file to open");
}

// A FIFO, a link to /dev/zero and a file over the format's limit are answered at once, each
// loader saying what the file is in its own place: the alert, or the descriptor's text.
TEST_F(FileLoadersPanels, LoadersRefuseFifosDevicesAndOversizedFilesAtOnce) {
    // One way of loading a file, with the size limit its format sets. The load function returns
    // the message to check, or nullopt for a loader that reports nothing itself.
    struct Loader {
        std::string name;
        std::uint64_t limit;
        std::function<std::optional<std::string>(const std::filesystem::path&)> load;  // what the user is told
    };
    const Loader loaders[] = {
        {"quad", quadFileSizeLimit,
         [&](const std::filesystem::path& file) -> std::optional<std::string> {
             alerts->enqueueResponse(0);
             EXPECT_EQ(readQuadFile(file), nullptr);
             EXPECT_EQ(alerts->alerts().back().messageText, "Can't open Quad File");
             return alerts->alerts().back().informativeText;
         }},
        {"quad", quadFileSizeLimit,
         [](const std::filesystem::path& file) -> std::optional<std::string> {
             // This loader gives just a null result, so there is no text to compare and the loop
             // goes on to the next file.
             EXPECT_EQ(loadQuadDataFile(file), nullptr);
             return std::nullopt;
         }},
        {"txt", inkDescriptorSizeLimit,
         [](const std::filesystem::path& file) -> std::optional<std::string> {
             // The parser has no alert: a refused file leaves its settings present but empty, and
             // the reason takes the place of the file's contents.
             InkDescriptorParser parser(file);
             EXPECT_TRUE(parser.settings && parser.settings->empty());
             return parser.rawFileContents;
         }},
    };
    int n = 0;
    for (const auto& loader : loaders) {
        // Folders are numbered because two loaders share the name "quad" and would otherwise
        // create the same files twice.
        const auto folder = home.root() / std::to_string(++n);
        std::filesystem::create_directory(folder);
        const auto files = testing::makeRefusedFiles(folder, loader.name, loader.limit);
        for (const auto& [file, reason] : {std::pair{files.fifo, "is not a regular file"},
                                           {files.zero, "is not a regular file"},
                                           {files.huge, "is larger than 1 MiB"}}) {
            SCOPED_TRACE(file);
            auto told = loader.load(file);
            if (!told) continue;
            const std::string named = "\u201c" + file.filename().string() + "\u201d " + reason;
            // The loaders word the refusal in two ways: the file name followed by "is larger than
            // 1 MiB", or the full path, a colon and the reason without its verb. substr(3) cuts
            // off "is ".
            const std::string pathNamed = "\u201c" + file.string() + "\u201d: " + std::string(reason).substr(3);
            EXPECT_TRUE(told->find(named) != std::string::npos || told->find(pathNamed) != std::string::npos) << *told;
        }
    }
    // The quad loader ran first and took the huge file last, so its sentence still being the
    // latest alert fits with the other two loaders showing none.
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "\u201chuge.quad\u201d is larger than 1 MiB, too large for a file of this kind, so it was not opened.");
    // Refused files must leave no trace in the recent documents, whichever loader met them.
    EXPECT_TRUE(recents.recentDocuments().empty());
}

}  // namespace
}  // namespace palomir
