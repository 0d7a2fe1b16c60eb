/*
 * Checks how a print ticket is summarised, how that summary is compared with a stored preset, and
 * how media names are found in a printer's PPD. The fixture writes PPD files into a temporary
 * folder, installs fake printers whose queue names match the file names, and clears the static
 * caches before and after each test. A question then goes from printer name to queue, to PPD
 * bytes, to decoded text and finally to the translated name. Because failures are cached too, a
 * printer must be set up before it is first asked about. The last test takes the same route
 * through a private CUPS server.
 */
#include "store/media_preset_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/private_cupsd.h"
#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

std::string fixture(const char* name) { return readFile(std::string(PALOMIR_TESTDATA_DIR) + "/" + name); }

class MediaPresetCaptureTest : public ::testing::Test {
protected:
    palomir::testing::TempDir ppds;
    // Each entry is queue name, display name and type. The queue names have to match the file
    // names written in SetUp, while the display names differ so that the two ways of asking can be
    // told apart.
    print_test::InstalledPrinters printers{{{"P900", "Epson P900", "EPSON SC-P900"},
                                            {"crlf", "CR LF Printer", ""},
                                            {"gz", "Compressed", ""},
                                            {"latin", "Latin Printer", ""}}};

    void SetUp() override {
        const std::string ppd = fixture("matte.ppd");
        writeFileAtomically(ppds / "P900.ppd", ppd);
        std::string crlf;
        // Turns each "\n" into "\r\n", so this PPD differs from the first only in its line ends.
        for (char c : ppd) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        writeFileAtomically(ppds / "crlf.ppd", crlf);
        // Compresses the same PPD with the real gzip program, which must therefore be installed.
        ProcessRunner gzip;
        gzip.executable = "gzip";
        gzip.arguments = {"-c"};
        gzip.standardInput = ppd;
        writeFileAtomically(ppds / "gz.ppd", gzip.run().standardOutput);
        writeFileAtomically(ppds / "latin.ppd", fixture("latin1.ppd"));
        // The source is replaced before the caches are cleared, so that they can only refill from
        // this folder.
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(ppds.path()));
        MediaPresetCapture::resetCachesForTesting();
    }
    void TearDown() override {
        PpdSource::setCurrent(nullptr);
        MediaPresetCapture::resetCachesForTesting();
    }

    // Builds a ticket on US Letter at the default size, which the summaries print as 612x792.
    // Without a printer, nullopt leaves the name unset, which differs from naming a printer that
    // is missing.
    static PrintTicket ticket(std::optional<std::string> printer, std::map<std::string, std::string> settings = {}) {
        PrintTicket t;
        t.printerName = std::move(printer);
        t.paperName = "US Letter";
        t.settings = std::move(settings);
        return t;
    }
};

TEST_F(MediaPresetCaptureTest, MediaNamesFromThePpd) {
    using Names = std::map<std::string, std::string>;
    // Found by display name or queue name; lines without translation or with blank parts are skipped.
    const Names expected = {{"Glossy", "Premium Glossy"}, {"Matte", "Matte Paper"}};
    EXPECT_EQ(MediaPresetCapture::mediaTypeNames("Epson P900"), expected);
    EXPECT_EQ(MediaPresetCapture::mediaTypeNames("P900"), expected);
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("P900", "Matte"), "Matte Paper");
    // Plain is a media type without a usable translation, so it has no display name. The capture
    // test shows that the keyword is then used instead.
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("P900", "Plain"), std::nullopt);
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("", "Matte"), std::nullopt);

    // The line ends must leave no trace in the names: a "\r" left at the end would make the maps
    // differ.
    EXPECT_EQ(MediaPresetCapture::mediaTypeNames("crlf"), expected);
    EXPECT_EQ(MediaPresetCapture::ppdText("gz"), std::nullopt);
    EXPECT_EQ(MediaPresetCapture::mediaTypeNames("latin"),
              (Names{{"Baryta", "Baryta \u00e9clat"}, {"Matte", "Matte Paper"}}));
    EXPECT_EQ(MediaPresetCapture::ppdText("nobody"), std::nullopt);
    // Two bytes only: not taken for gzip, decoded as ISO Latin-1 text.
    EXPECT_EQ(MediaPresetCapture::decodePpdBytes(std::string("\x1f\x8b", 2)), "\x1f\xc2\x8b");
}

TEST_F(MediaPresetCaptureTest, AnswersAreCachedPerPrinterFailuresToo) {
    // Asked before the printer exists, so that what gets cached is a failure.
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("Later", "Matte"), std::nullopt);
    EXPECT_TRUE(MediaPresetCapture::ppdText("P900"));
    printers->list.push_back({"Later", "Later", ""});
    writeFileAtomically(ppds / "Later.ppd", fixture("matte.ppd"));
    // One printer gains its PPD and the other loses it, yet both keep their first answer. Only a
    // reset makes the caches look again.
    std::filesystem::remove(ppds / "P900.ppd");
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("Later", "Matte"), std::nullopt);
    EXPECT_TRUE(MediaPresetCapture::ppdText("P900"));
}

TEST_F(MediaPresetCaptureTest, CaptureSummarisesTheTicket) {
    PrintTicket custom = ticket("P900", {{"MediaType", "Matte"}, {"Resolution", "720dpi"}, {"OutputMode", "Photo"}});
    // Without a paper name the summary says "Custom" and still gives the size.
    custom.paperName.reset();
    auto c = MediaPresetCapture::capture(custom);
    EXPECT_EQ(c.paper, "Custom (612x792 pt)");
    EXPECT_EQ(c.media, "Matte Paper");
    // Both OutputMode and Resolution are set here and OutputMode wins. Resolution is used only
    // when nothing better is there, as in the next ticket.
    EXPECT_EQ(c.quality, "Photo");

    auto plain = MediaPresetCapture::capture(ticket("P900", {{"MediaType", "Plain"}, {"Resolution", "720dpi"}}));
    EXPECT_EQ(plain.paper, "US Letter (612x792 pt)");
    EXPECT_EQ(plain.media, "Plain");
    EXPECT_EQ(plain.quality, "720dpi");
    auto none = MediaPresetCapture::capture(ticket(std::nullopt));
    EXPECT_EQ(none.media, std::nullopt);
    EXPECT_EQ(none.quality, std::nullopt);
}

TEST_F(MediaPresetCaptureTest, DriftMessages) {
    // Any of the three can be left out, and a field that the preset lacks is not compared.
    auto preset = [](std::optional<std::string> paper, std::optional<std::string> media,
                     std::optional<std::string> quality) {
        MediaPreset p;
        p.name = "p";
        p.paperSize = std::move(paper);
        p.mediaName = std::move(media);
        p.quality = std::move(quality);
        return p;
    };
    const auto matte = ticket("P900", {{"MediaType", "Matte"}, {"cupsPrintQuality", "High"}});
    struct Case {
        const char* label;
        MediaPreset preset;
        PrintTicket ticket;
        std::vector<std::string> expected;
    };
    // Media names are translated on both sides before they are compared. A stored "Matte"
    // therefore agrees with a ticket that reads "Matte Paper", and a stored "Glossy" is reported
    // as "Premium Glossy". A name without a translation, such as Velvet, is shown as it is. The
    // printer message comes after the field messages and goes by queue name only, so the display
    // name "Epson P900" counts as missing although media names can be found by it.
    const Case cases[] = {
        {"matching", preset("US Letter (612x792 pt)", "Matte Paper", "High"), matte, {}},
        {"stored keyword now translated", preset({}, "Matte", {}), matte, {}},
        {"absent fields are not compared", preset({}, {}, {}), matte, {}},
        {"paper",
         preset("A4 (595x842 pt)", {}, {}),
         matte,
         {"Paper was \"A4 (595x842 pt)\", the ticket now reads \"US Letter (612x792 pt)\"."}},
        {"media",
         preset({}, "Glossy", {}),
         matte,
         {"Media type was \"Premium Glossy\", the ticket now reads Matte Paper."}},
        {"media not set",
         preset({}, "Velvet", {}),
         ticket("P900"),
         {"Media type was \"Velvet\", the ticket now reads not set."}},
        {"quality not set",
         preset({}, {}, "High"),
         ticket("P900"),
         {"Quality was \"High\", the ticket now reads not set."}},
        {"missing printer",
         preset({}, {}, "Draft"),
         ticket("Gone", {{"cupsPrintQuality", "High"}}),
         {"Quality was \"Draft\", the ticket now reads High.", "Printer \"Gone\" is not available on this computer."}},
        {"display name is not a queue name",
         preset({}, {}, {}),
         ticket("Epson P900"),
         {"Printer \"Epson P900\" is not available on this computer."}},
        {"no printer named", preset({}, {}, {}), ticket(std::nullopt), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaPresetCapture::driftMessages(c.preset, c.ticket), c.expected) << c.label;
}

// Against the suite's private cupsd (scripts/test-cups).
TEST(MediaPresetCaptureCups, QueueOnAPrivateCupsd) {
    std::string why;
    auto cupsd = testing::PrivateCupsd::attach(&why);
    // Skipped with the reason when no private server is available.
    if (!cupsd) GTEST_SKIP() << why;
    testing::PrivateQueue queue("PalomirStoreMatte", std::string(PALOMIR_TESTDATA_DIR) + "/matte.ppd");
    ASSERT_TRUE(queue.added()) << queue.output();
    // Null brings back the real printers and PPD source, and the reset then drops anything the
    // fakes had answered.
    CupsPrinters::setCurrent(nullptr);
    PpdSource::setCurrent(nullptr);
    MediaPresetCapture::resetCachesForTesting();
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("PalomirStoreMatte", "Matte"), "Matte Paper");
    // An empty preset has no fields to compare, so the missing printer is the only message that
    // can appear.
    MediaPreset p;
    EXPECT_EQ(MediaPresetCapture::driftMessages(p,
                                                [] {
                                                    PrintTicket t;
                                                    t.printerName = "NoSuchQueue";
                                                    return t;
                                                }()),
              std::vector<std::string>{"Printer \"NoSuchQueue\" is not available on this computer."});
    PpdSource::setCurrent(nullptr);
}

}  // namespace
}  // namespace palomir
