// Against the suite's private cupsd (scripts/test-cups) and its three fixture queues.

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/system_log.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ipp_post.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/private_cupsd.h"
#include "rip/printer_directory.h"
#include "rip/printer_status_cache.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/test_support/rip_test_support.h"
#include "rip/varnel_rip_queue.h"
#include "rip/varnel_rip_tools.h"

namespace palomir {
namespace {

// Gives each test a RipContext wired to the real CUPS classes, with a VarnelRIP root in a
// temporary folder of its own. SetUp() runs first and fills in everything the bodies use. The
// alert, workspace and recents members stay null, so steps that need them have nothing to call.
class RipCups : public ::testing::Test {
protected:
    std::unique_ptr<palomir::testing::PrivateCupsd> cupsd;
    palomir::testing::TempDir roots;
    RipContext ctx;
    std::shared_ptr<CupsPpdSource> ppds;

    void SetUp() override {
        std::string why;
        cupsd = palomir::testing::PrivateCupsd::attach(&why);
        // A skip in SetUp() returns from it and keeps the test body from running, so the bodies
        // use cupsd and ppds without testing for null.
        if (!cupsd) GTEST_SKIP() << why;
        ppds = std::make_shared<CupsPpdSource>();
        ctx.printers = std::make_shared<LibCupsPrinters>();
        // ctx and the fixture share one source, so a fetch made through ctx also shows in the
        // count read from ppds.
        ctx.ppds = ppds;
        ctx.postIpp = [](std::string_view request, double timeout) { return postIpp(request, timeout); };
        ctx.paths.varnelRIPRoot = roots / "VarnelRIP";
        // The Curves folder marks VarnelRIP as installed; VarnelQueueFromItsPPD removes it to see
        // the queue no longer match.
        std::filesystem::create_directories(roots / "VarnelRIP" / "Curves");
    }
    static std::string fixture(const std::string& queue) {
        return readFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / "ppd" / (queue + ".ppd"));
    }
    // Other suites may add queues of their own to the same server meanwhile.
    static bool isFixture(const std::string& queue) { return queue.size() > 8 && queue.ends_with("_Fixture"); }
    // Takes its list by value because erase_if changes it. "_Fixture" has 8 characters and
    // isFixture() asks for more than 8, so the bare suffix is not kept.
    static std::vector<std::string> fixtureQueues(std::vector<std::string> names) {
        std::erase_if(names, [](const std::string& n) { return !isFixture(n); });
        return names;
    }
    static std::vector<PrinterEntry> fixtureEntries(std::vector<PrinterEntry> entries) {
        std::erase_if(entries, [](const PrinterEntry& e) { return !isFixture(e.queueName); });
        return entries;
    }
    std::string lpoptionsListing(const std::string& queue) const {
        ProcessRunner runner{"lpoptions", {"-p", queue}};
        // The space in front lets the tests look for " Name=value" even when the option comes
        // first in the output. Searching with the space also keeps a longer name with the same
        // ending from matching.
        return " " + runner.run().standardOutput;
    }
};

TEST_F(RipCups, PpdsComeThroughTheServerUnchanged) {
    for (const char* queue : {"QTR_Fixture", "Varnel_Fixture", "Plain_Fixture"})
        EXPECT_EQ(ppds->ppdBytes(queue), fixture(queue)) << queue;
    // Three different queues were each fetched once, so there was no earlier copy to revalidate.
    // The next line reads QTR_Fixture a second time and raises the count to 1.
    EXPECT_EQ(ppds->revalidatedCopies(), 0u);
    EXPECT_EQ(printerInksFromPPD(ctx, "QTR_Fixture"), (std::vector<std::string>{"K", "C", "M", "Y", "LC", "LM"}));
    EXPECT_EQ(ppds->revalidatedCopies(), 1u);  // the second fetch was answered "not modified"
    EXPECT_EQ(ppds->ppdBytes("No_Such_Queue"), std::nullopt);
    auto names = fixtureQueues(ppds->queueNames());
    // Sorting makes the comparison independent of the order in which the queues are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Plain_Fixture", "QTR_Fixture", "Varnel_Fixture"}));
}

TEST_F(RipCups, DirectoryClassifiesTheQueues) {
    auto status = PrinterStatusCache::make([](std::string_view r, double t) { return postIpp(r, t); });
    auto probe = std::make_shared<PPDFilterProbe>(ppds);
    PrinterDirectory directory(ctx.printers, probe, status);
    auto all = fixtureEntries(directory.printers(false));
    // An ASSERT, because the lines below index all[0] to all[2] and must not run on a shorter
    // list.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (PrinterEntry{"Plain_Fixture", "Plain Fixture Printer", "Plain Fixture PostScript",
                                    PrinterDriverKind::standard(), true}));
    EXPECT_EQ(all[1], (PrinterEntry{"QTR_Fixture", "QTR Fixture Printer", "Fixture Inkjet",
                                    PrinterDriverKind::quadToneRIP(), true}));
    EXPECT_EQ(all[2], (PrinterEntry{"Varnel_Fixture", "Varnel Fixture Printer", "Varnel Fixture VarnelRIP 2.1.3",
                                    PrinterDriverKind::varnelRIP("2.1.3"), true}));
    EXPECT_EQ(fixtureEntries(directory.printers(true)).size(), 2u);
    // Both spellings lead to the queue name: a display name is translated, and a name that already
    // is a queue's comes back as it is.
    EXPECT_EQ(directory.queueID("Varnel Fixture Printer"), "Varnel_Fixture");
    EXPECT_EQ(directory.queueID("QTR_Fixture"), "QTR_Fixture");
    auto headers = probe->headersByNickName();
    EXPECT_TRUE(headers["Varnel Fixture VarnelRIP 2.1.3"].hasVendorColorMatchingName);
    EXPECT_FALSE(headers["Fixture Inkjet"].hasVendorColorMatchingName);

    // The refresh ends in the background, so the test first waits for isRefreshing() to turn false
    // and then drains the main queue before it reads the count. Checking before the drain could
    // miss a completion that is still queued.
    int completions = 0;
    status->refresh([&] { ++completions; });
    while (status->isRefreshing()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MainQueue::drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status->snapshot(), (PrinterStatusCache::Snapshot{{}, true}));
    // By now a snapshot exists, and this second callback is expected not to run: the count stays
    // at 1 after the same wait and drain.
    status->refresh([&] { ++completions; });
    while (status->isRefreshing()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MainQueue::drain();
    EXPECT_EQ(completions, 1);
}

TEST_F(RipCups, VarnelQueueFromItsPPD) {
    auto queues = VarnelRIPQueue::allQueues(ctx);
    // An ASSERT again, since q refers to queues[0] and would have nothing to refer to in an empty
    // list.
    ASSERT_EQ(queues.size(), 1u);
    const VarnelRIPQueue& q = queues[0];
    EXPECT_EQ(q.name, "Varnel_Fixture");
    EXPECT_EQ(q.driver, "escp2-p900");
    EXPECT_EQ(q.channels, 10);
    EXPECT_EQ(q.inkCodes, (std::vector<std::string>{"K", "LK", "LLK", "C", "LC", "M", "LM", "Y", "V", "MK"}));
    // The ten ink codes agree with the channel count above, and for this fixture the slot order is
    // the same as the ink order.
    EXPECT_EQ(q.slotOrder, q.inkCodes);
    EXPECT_EQ(q.resolutions,
              (std::vector<VarnelRIPQueue::Resolution>{{"720x720dpi", "720 DPI", "720x720"},
                                                       {"1440x720dpi", "1440 x 720 DPI", "1440x720hq"},
                                                       {"2880x1440dpi", "2880 x 1440 DPI", "2880x1440"}}));
    EXPECT_EQ(q.defaultResolutionChoice, "720x720dpi");
    EXPECT_EQ(q.curvesRoot, "/Library/Printers/VarnelRIP/Curves");
    // The root the fixture declares lies outside this test's VarnelRIP root: no curve file goes there.
    EXPECT_EQ(q.varnelRIPRoot, (roots / "VarnelRIP").string());
    EXPECT_EQ(q.queueFolder().folder, std::nullopt);

    // These lookups work without a status cache, so the directory gets a null one.
    PrinterDirectory directory(ctx.printers, std::make_shared<PPDFilterProbe>(ppds), nullptr);
    // Three outcomes of one lookup: a VarnelRIP printer gives its queue, a printer with another
    // driver gives nothing, and the name that matched first gives nothing once the Curves folder
    // is gone.
    EXPECT_EQ(VarnelRIPQueue::matching(ctx, directory, "Varnel Fixture Printer"), q);
    EXPECT_EQ(VarnelRIPQueue::matching(ctx, directory, "QTR Fixture Printer"), std::nullopt);
    std::filesystem::remove_all(roots / "VarnelRIP" / "Curves");
    EXPECT_EQ(VarnelRIPQueue::matching(ctx, directory, "Varnel Fixture Printer"), std::nullopt);
}

TEST_F(RipCups, PresetsReachLpoptions) {
    auto queue = VarnelRIPQueue::allQueues(ctx).at(0);
    // Presets can be left in the server's lpoptions file or in the user's, so both are removed. A
    // file that is not there is no error for remove().
    auto forget = [&] {
        std::filesystem::remove(cupsd->serverRoot() / "lpoptions");
        std::filesystem::remove(std::filesystem::path(std::getenv("HOME")) / ".cups" / "lpoptions");
    };
    forget();
    // The resolution is passed by the last name of its entry, "1440x720hq", and must reach
    // lpoptions as that entry's choice, "1440x720dpi". The flag true selects VarnelGray16; false,
    // further down, selects VarnelGray8.
    VarnelRIPTools::presetDefaults(ctx, queue, "warm_print", true, "1440x720hq");
    auto listing = lpoptionsListing(queue.name);
    EXPECT_NE(listing.find(" VarnelCurveSet=warm_print"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" ColorModel=VarnelGray16"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" Resolution=1440x720dpi"), std::string::npos) << listing;

    forget();
    // An unknown resolution name sets no Resolution, while the other two options are still
    // written. Without the forget() before it, the value of the first preset could still be
    // listed.
    VarnelRIPTools::presetDefaults(ctx, queue, "cool", false, "no-such-name");
    listing = lpoptionsListing(queue.name);
    EXPECT_NE(listing.find(" VarnelCurveSet=cool"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" ColorModel=VarnelGray8"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(" Resolution="), std::string::npos) << listing;

    std::vector<std::string> log;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { log.emplace_back(message); });
    // The curve name contains a space and text that reads as a second option. The whole preset is
    // refused: the listing stays as the "cool" preset left it, and one message is logged.
    VarnelRIPTools::presetDefaults(ctx, queue, "my curve ColorModel=Evil", true, std::nullopt);
    // The sink refers to the local log, so it is taken away before that vector goes out of scope.
    SystemLog::setSink({});
    EXPECT_EQ(lpoptionsListing(queue.name), listing);
    ASSERT_EQ(log.size(), 1u);
    // rfind() with position 0 can match only at the start, which makes this a prefix test; the
    // reason that follows is left open.
    EXPECT_EQ(log[0].rfind("[VarnelRIP] lpoptions preset refused: ", 0), 0u);
    // Clears the "cool" preset too, so a user lpoptions file found further down can only come from
    // the stray queue.
    forget();

    // A name from PPD text that the server does not list leaves no destination entry behind.
    auto stray = queue;
    stray.name = "No_Such_Queue";
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { log.emplace_back(message); });
    VarnelRIPTools::presetDefaults(ctx, stray, "warm_print", true, std::nullopt);
    SystemLog::setSink({});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".cups" / "lpoptions"));
    // The log still holds the message of the earlier refusal, hence back() and not log[0].
    EXPECT_EQ(log.back(),
              "[VarnelRIP] lpoptions preset refused: no CUPS destination is named \u201cNo_Such_Queue\u201d");
}

}  // namespace
}  // namespace palomir
