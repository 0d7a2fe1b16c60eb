/*
 * Checks which papers a queue offers and which paper a new ticket starts with, against a private
 * cupsd. The expected values run through a chain of sources: the queue's PPD, the media database
 * when no PPD is found, the user's lpoptions for the default destination, and the locale when
 * there is no such destination. The tests steer that choice through process-wide state, namely the
 * current PPD source, environment variables, the C locale and a file under HOME. Each case
 * therefore depends on what was set before it, and the order of the steps matters.
 */
#include "platform/printing/printer_papers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/printing/print_ticket.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

class PrinterPapersTest : public PrivateCupsdPrintingTest {
protected:
    // libcups takes the default destination from LPDEST and then PRINTER, so a value inherited
    // from the developer's shell would give the tests a default printer they don't expect.
    void SetUp() override {
        PrivateCupsdPrintingTest::SetUp();
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
    }
    void TearDown() override {
        ::unsetenv("LPDEST");
        PrivateCupsdPrintingTest::TearDown();
    }
    // Sizes are in points. The tolerance absorbs floating-point residue but not a missing
    // rounding: an exact A4 width is 210 / 25.4 * 72 = 595.28, which is 0.28 away from the
    // expected 595 and fails.
    static void expectNear(const PrintTicket::Rect& r, const PrintTicket::Rect& expected, const std::string& what) {
        EXPECT_NEAR(r.x, expected.x, 0.05) << what;
        EXPECT_NEAR(r.y, expected.y, 0.05) << what;
        EXPECT_NEAR(r.width, expected.width, 0.05) << what;
        EXPECT_NEAR(r.height, expected.height, 0.05) << what;
    }
};

// Capture_PDF's PPD offers US Letter and A4 with 18-point margins; cupsd gives the queue the
// same two sizes in its media database.
TEST_F(PrinterPapersTest, PapersComeFromThePPDOrElseTheMediaDatabase) {
    struct Case {
        bool withPPD;
        std::vector<std::string> keywords;
    };
    testing::TempDir noPPDs;
    // The PPD case has to run first, because the empty folder installed for the second case stays
    // the current source for the rest of the test. The fixture's TearDown puts the default back.
    for (const Case& c : {Case{true, {"Letter", "A4"}}, Case{false, {"iso_a4_210x297mm", "na_letter_8.5x11in"}}}) {
        if (!c.withPPD) PpdSource::setCurrent(std::make_shared<FolderPpdSource>(noPPDs.path()));
        const std::vector<PaperChoice> papers = printerPapers("Capture_PDF");
        std::vector<std::string> keywords;
        for (const PaperChoice& p : papers) {
            keywords.push_back(p.keyword);
            EXPECT_EQ(p.fromMediaDatabase, !c.withPPD) << p.keyword;
            EXPECT_FALSE(p.displayName.empty()) << p.keyword;
            const bool letter = p.keyword == "Letter" || p.keyword == "na_letter_8.5x11in";
            expectNear({0, 0, p.size.width, p.size.height},
                       letter ? PrintTicket::Rect{0, 0, 612, 792} : PrintTicket::Rect{0, 0, 595, 842}, p.keyword);
            // 18 points off each side: A4 leaves 595 - 36 = 559 by 842 - 36 = 806.
            expectNear(p.imageableBounds,
                       letter ? PrintTicket::Rect{18, 18, 576, 756} : PrintTicket::Rect{18, 18, 559, 806}, p.keyword);
        }
        if (c.withPPD) {
            EXPECT_EQ(keywords, c.keywords);
            EXPECT_EQ(papers[0].displayName, "US Letter");
        } else {
            // Only membership counts here, while the PPD case above also fixes the order.
            EXPECT_EQ(std::set<std::string>(keywords.begin(), keywords.end()),
                      std::set<std::string>(c.keywords.begin(), c.keywords.end()));
        }
    }
    EXPECT_TRUE(printerPapers("No_Such_Queue").empty());
}

// Without a default destination the paper is the locale's, whatever country list says.
TEST_F(PrinterPapersTest, WithoutADefaultPrinterThePaperIsTheLocales) {
    const char* saved = std::getenv("LC_PAPER");
    // Copied into a string, because the setenv calls below may invalidate the pointer getenv
    // returned.
    const std::string restore = saved ? saved : "";
    // LC_ALL overrides LC_PAPER when setlocale reads the environment, so it has to be out of the
    // way or both cases would see the same locale.
    const char* all = std::getenv("LC_ALL");
    const std::string restoreAll = all ? all : "";
    ::unsetenv("LC_ALL");
    struct Case {
        const char* locale;
        const char* paper;
        PrintTicket::Size size;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", "A4", {595, 842}}, Case{"en_US.UTF-8", "US Letter", {612, 792}}}) {
        ::setenv("LC_PAPER", c.locale, 1);
        // Changing the variable alone has no effect on the process; the empty name makes setlocale
        // read the environment again. It returns null for a locale that isn't installed.
        ASSERT_TRUE(std::setlocale(LC_PAPER, "")) << c.locale << " is not generated here";
        const PrintTicket ticket = PrintTicket::applicationDefault();
        EXPECT_FALSE(ticket.printerName) << c.locale;
        EXPECT_EQ(ticket.paperName, c.paper) << c.locale;
        EXPECT_EQ(ticket.paperSize, c.size) << c.locale;
        EXPECT_EQ(ticket.imageableBounds, (PrintTicket::Rect{18, 18, c.size.width - 36, c.size.height - 36}))
            << c.locale;
    }
    if (restore.empty())
        ::unsetenv("LC_PAPER");
    else
        ::setenv("LC_PAPER", restore.c_str(), 1);
    if (!restoreAll.empty()) ::setenv("LC_ALL", restoreAll.c_str(), 1);
    // The next test expects the C locale's US Letter, and the locale outlives this test within the
    // process.
    std::setlocale(LC_PAPER, "C");
}

TEST_F(PrinterPapersTest, TheApplicationDefaultFollowsTheDefaultDestinationAndItsMedia) {
    // This server has no default destination, and the C locale's paper is US Letter.
    PrintTicket fallback = PrintTicket::applicationDefault();
    EXPECT_FALSE(fallback.printerName);
    EXPECT_EQ(fallback.paperName, "US Letter");
    EXPECT_EQ(fallback.paperSize.width, 612);
    EXPECT_EQ(fallback.paperSize.height, 792);
    EXPECT_EQ(fallback.imageableBounds, (PrintTicket::Rect{18, 18, 576, 756}));
    EXPECT_EQ(fallback.orientation, PrintTicket::Orientation::portrait);
    EXPECT_EQ(PrintTicket().imageableBounds, (PrintTicket::Rect{0, 0, 612, 792}));  // the decoding default

    struct Case {
        std::string lpoptions;
        PrintTicket::Rect paper, bounds;
    };
    ::setenv("LPDEST", "Capture_PDF", 1);
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    // The per-user file where libcups looks for saved destinations and their options.
    const std::filesystem::path lpoptions = std::filesystem::path(home) / ".cups" / "lpoptions";
    std::filesystem::create_directories(lpoptions.parent_path());
    // The empty file saves no media option, so the queue's own default, US Letter, stands. The
    // second case overrides it with A4 for the same queue.
    for (const Case& c : {Case{"", {0, 0, 612, 792}, {18, 18, 576, 756}},
                          Case{"Dest Capture_PDF media=iso_a4_210x297mm\n", {0, 0, 595, 842}, {18, 18, 559, 806}}}) {
        // The temporary stream truncates the previous case's text and closes at the end of this
        // statement, so the whole file is on disk before the ticket is built.
        std::ofstream(lpoptions) << c.lpoptions;
        const PrintTicket ticket = PrintTicket::applicationDefault();
        EXPECT_EQ(ticket.printerName, "Capture_PDF");
        EXPECT_EQ(ticket.printerType, "Capture PDF Printer");
        // Named as people know the paper, never by its self-describing media name.
        EXPECT_EQ(ticket.paperName, c.lpoptions.empty() ? "US Letter" : "A4") << c.lpoptions;
        expectNear({0, 0, ticket.paperSize.width, ticket.paperSize.height}, c.paper, c.lpoptions);
        expectNear(ticket.imageableBounds, c.bounds, c.lpoptions);
    }
    std::filesystem::remove(lpoptions);
}

}  // namespace
}  // namespace palomir
