/*
 * Runs the driver classification, the printer listing and the status cache against written PPD
 * files, a fake printer list and canned IPP replies. The listing test uses a stub fetch, while the
 * cache tests that fetch go through postIpp to a loopback server. Refreshes run in the background,
 * so the tests wait for isRefreshing to end and then drain the main queue, in that order, before
 * they look at completions or listings. The shared probe and the current PPD source are
 * process-wide, so the test that uses them clears the source at its end.
 */
#include "rip/printer_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/printing/ipp_post.h"
#include "rip/printer_status_cache.h"
#include "rip/test_support/ipp_test_server.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using Kind = PrinterDriverKind;
using rip_test::IppReply;
using rip_test::IppTestServer;

// A minimal PPD head. The extra text follows the nick name, so a case can put its filter line
// before or after *OpenUI.
std::string header(const std::string& nick, const std::string& rest = "") {
    return "*PPD-Adobe: \"4.3\"\n*NickName: \"" + nick + "\"\n" + rest;
}

// Waits (bounded by the test timeout) until the background refresh has ended.
void awaitRefresh(const PrinterStatusCache& cache) {
    while (cache.isRefreshing()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(PrinterDirectory, ClassificationRules) {
    rip_test::FakeRip rip;
    auto write = [&](const std::string& file, const std::string& text) {
        writeFileAtomically(rip.dir / "ppd" / file, text);
    };
    // The mixed case shows that filter names are matched without regard to case.
    write("v.ppd", header("Fixture V", "*cupsFilter: \"application/vnd.cups-raster 0 RasterToVarnel\"\n"));
    write("u.ppd", header("Fixture U", "*cupsFilter2: \"a b 0 umbragraph\"\n"));
    // The filter comes after the first *OpenUI, where reading stops, so this printer stays
    // standard.
    write("late.ppd", header("Fixture Late", "*OpenUI *PageSize: PickOne\n*cupsFilter: \"a 0 quadtoneprint\"\n"));
    // Whichever of the two is read first, the RIP header must be the one kept for their common
    // nick name.
    write("dup1.ppd", header("Shared Nick", "*cupsFilter: \"a 0 quadtoneprint\"\n"));
    write("dup2.ppd", header("Shared Nick"));
    PPDFilterProbe probe(rip.ctx.ppds);

    EXPECT_EQ(Kind::classify("", probe), Kind::standard());
    EXPECT_EQ(probe.ppdReads(), 0);  // an empty type text never scans

    // The first six are settled by the text alone. VarnelRIP 900 has no version, since 900 holds
    // no dot. Fixture V 1.2 is not the nick name Fixture V, so it matches no header and is
    // standard.
    const std::vector<std::pair<std::string, Kind>> cases = {
        {"Epson P900 QUADTONERIP 3.1.2", Kind::quadToneRIP("3.1.2")},
        {"quadtonerip", Kind::quadToneRIP()},
        {"VarnelRIP 2.1.3 P900", Kind::varnelRIP("2.1.3")},
        {"VarnelRIP 900", Kind::varnelRIP()},
        {"Umbrgraph Driver", Kind::umbragraph()},
        {"UMBRAGRAPH", Kind::umbragraph()},
        {"Fixture V 1.2", Kind::standard()},
        {"Fixture V", Kind::varnelRIP()},
        {"Fixture U", Kind::umbragraph()},
        {"Fixture Late", Kind::standard()},
        {"Shared Nick", Kind::quadToneRIP()},
        {"Epson Stylus Pro", Kind::standard()},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(Kind::classify(type, probe), kind) << type;
    EXPECT_EQ(probe.ppdReads(), 5);  // one scan, cached
    EXPECT_TRUE(Kind::varnelRIP("1").isRIP());
    EXPECT_FALSE(Kind::standard().isRIP());
    EXPECT_NE(Kind::varnelRIP("1.0"), Kind::varnelRIP());
}

TEST(PrinterDirectory, TheSharedProbeReadsTheSourceInPlaceWhenAsked) {
    testing::TempDir first, second;
    writeFileAtomically(first / "a.ppd", header("Fixture A", "*cupsFilter: \"a 0 quadtoneprint\"\n"));
    writeFileAtomically(second / "b.ppd", header("Fixture B", "*cupsFilter: \"a 0 rastertovarnel\"\n"));
    PPDFilterProbe& probe = *PPDFilterProbe::shared();

    PpdSource::setCurrent(std::make_shared<FolderPpdSource>(first.path()));
    EXPECT_EQ(Kind::classify("Fixture A", probe), Kind::quadToneRIP());
    // The counter adds up over all sources and the probe is shared, so the test compares with this
    // reading rather than a fixed number.
    const int reads = probe.ppdReads();
    EXPECT_EQ(Kind::classify("Fixture B", probe), Kind::standard());
    EXPECT_EQ(probe.ppdReads(), reads);  // the same source is read once

    // A different source object makes the cached headers stale, so Fixture B appears and Fixture A
    // is gone.
    PpdSource::setCurrent(std::make_shared<FolderPpdSource>(second.path()));
    EXPECT_EQ(Kind::classify("Fixture B", probe), Kind::varnelRIP());
    EXPECT_EQ(Kind::classify("Fixture A", probe), Kind::standard());
    PpdSource::setCurrent(nullptr);
}

TEST(PrinterDirectory, HeaderAndVersionWord) {
    using Header = PPDFilterProbe::Header;
    using F = PPDFilterProbe::FilterKind;
    // The blanks and both pairs of quotes are trimmed, and the second nick name is ignored. The
    // filter named other does not undo quadtoneprint, and the rastertovarnel line after *OpenUI is
    // not read.
    EXPECT_EQ(PPDFilterProbe::parseHeader(
                  "*NickName:   \"\"Quoted\"\" \r\n*NickName: \"Second\"\n"
                  "*cupsFilter: \"x 0 quadtoneprint\"\n*cupsFilter: \"x 0 other\"\n"
                  "*APCustomColorMatchingName: \"V\"\n*OpenUI *X\n*cupsFilter: \"x 0 rastertovarnel\"\n"),
              (Header{"Quoted", F::quadToneRIP, true}));
    EXPECT_EQ(PPDFilterProbe::parseHeader("*OpenUI *A\n*APCustomColorMatchingName: \"V\"\n"),
              (Header{{}, F::none, false}));
    EXPECT_EQ(PPDFilterProbe::parseHeader(""), Header{});

    // Words that fail are passed over: .5 starts with a dot, so 1. is taken, and 1.2b holds a
    // letter, so 7.7 is. The last pair shows that digits outside ASCII count.
    const std::vector<std::pair<std::string, std::optional<std::string>>> words = {
        {"VarnelRIP 2.1.3", "2.1.3"},
        {"P900", std::nullopt},
        {"model 900", std::nullopt},
        {"v 3.0 4.1", "3.0"},
        {"x .5 1.", "1."},
        {"a 1.2b 7.7", "7.7"},
        {"", std::nullopt},
        {"\xd9\xa1.\xd9\xa2", "\xd9\xa1.\xd9\xa2"},
    };
    for (const auto& [text, word] : words) EXPECT_EQ(Kind::versionWord(text), word) << text;
}

TEST(PrinterDirectory, ListingOrderAndOnlineState) {
    rip_test::FakeRip rip;
    rip.printers->list = {{"q1000", "P 1000", "QuadToneRIP"},
                          {"q900", "P 900", "QuadToneRIP"},
                          {"plain", "Another", "Generic Laser"},
                          {"aaa", "Aardvark", "VarnelRIP 2.0"},
                          {"umb", "Umbra", "umbragraph"}};
    const std::string offlineReply = IppReply(0)
                                         .group(0x01)
                                         .attribute(0x47, "attributes-charset", "utf-8")
                                         .printer("Aardvark", {"none", "offline-report"})
                                         .printer("P 900", {"media-empty"})
                                         .end()
                                         .bytes;
    // The stub ignores the request and the time limit. It holds the reply by reference, so the
    // refresh must have ended before that string goes out of scope.
    auto cache =
        PrinterStatusCache::make([&](std::string_view, double) { return std::optional<std::string>(offlineReply); });
    PrinterDirectory directory(rip.printers, std::make_shared<PPDFilterProbe>(rip.ctx.ppds), cache);

    auto names = [](const std::vector<PrinterEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.displayName + (e.isOnline ? "" : " (offline)"));
        return out;
    };
    // Nothing has been fetched yet, so Aardvark still counts as online. P 900 sorts before P 1000
    // because digits compare as numbers.
    EXPECT_EQ(names(directory.printers(false)),
              (std::vector<std::string>{"Aardvark", "Another", "P 900", "P 1000", "Umbra"}));
    cache->refresh({});
    awaitRefresh(*cache);
    MainQueue::drain();
    // Aardvark has offline-report as its second reason and moves to the end; media-empty leaves P
    // 900 online.
    EXPECT_EQ(names(directory.printers(false)),
              (std::vector<std::string>{"Another", "P 900", "P 1000", "Umbra", "Aardvark (offline)"}));
    EXPECT_EQ(names(directory.printers(true)),
              (std::vector<std::string>{"P 900", "P 1000", "Umbra", "Aardvark (offline)"}));
    EXPECT_EQ(directory.printers(false)[1], (PrinterEntry{"q900", "P 900", "QuadToneRIP", Kind::quadToneRIP(), true}));
    EXPECT_EQ(directory.queueID("P 900"), "q900");
    EXPECT_EQ(directory.queueID("q1000"), "q1000");
    EXPECT_EQ(directory.queueID("nothing"), std::nullopt);
}

TEST(PrinterStatusCache, RequestAndReplies) {
    const std::string golden =
        "020040020000000101470012617474726962757465732d6368617273657400057574662d3848001b617474726962757465732d6e61"
        "747572616c2d6c616e67756167650002656e4400147265717565737465642d61747472696275746573000c7072696e7465722d696e"
        "666f44000000157072696e7465722d73746174652d726561736f6e7303";
    std::string hex;
    for (unsigned char c : PrinterStatusCache::ippRequest()) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(hex, golden);

    using Groups = std::optional<std::vector<PrinterStatusCache::AttributeGroup>>;
    using G = PrinterStatusCache::AttributeGroup;
    using V = std::vector<std::string>;
    // Groups() is the empty optional, meaning a refused reply, and differs from a reply with an
    // empty list of groups. An IPP header is eight bytes, so this text is a header and nothing
    // else.
    EXPECT_EQ(PrinterStatusCache::parseAttributeGroups(std::string(8, '\0')), Groups());
    // This reply and the next both carry a well-formed printer; the number given to IppReply
    // decides, 0x0400 being refused and 0x0001 accepted.
    EXPECT_EQ(PrinterStatusCache::parseAttributeGroups(IppReply(0x0400).printer("A", {}).bytes), Groups());
    EXPECT_EQ(PrinterStatusCache::parseAttributeGroups(IppReply(0x0001).printer("A", {"x", "y"}).end().bytes),
              Groups(std::vector<G>{G{{"printer-info", V{"A"}}, {"printer-state-reasons", V{"x", "y"}}}}));
    // A value before any name is skipped; an invalid UTF-8 value reads as empty text.
    EXPECT_EQ(PrinterStatusCache::parseAttributeGroups(
                  IppReply(0).group(0x04).attribute(0x41, "", "orphan").attribute(0x41, "printer-info", "\xff").bytes),
              Groups(std::vector<G>{G{{"printer-info", V{""}}}}));
    // The cut leaves the last reason of Second shorter than its stated length. That attribute is
    // dropped whole, while the name before it and the First group survive.
    std::string cut = IppReply(0).printer("First", {"r"}).printer("Second", {"offline-report"}).bytes;
    cut.resize(cut.size() - 3);  // inside the last value
    EXPECT_EQ(PrinterStatusCache::parseAttributeGroups(cut),
              Groups(std::vector<G>{G{{"printer-info", V{"First"}}, {"printer-state-reasons", V{"r"}}},
                                    G{{"printer-info", V{"Second"}}}}));
}

TEST(PrinterStatusCache, OfflineNamesOverLoopback) {
    // Off and the printer with empty text for a name are expected. On has reasons but none about
    // being offline, and Quiet has none at all.
    IppTestServer server(IppReply(0)
                             .printer("Off", {"offline-report"})
                             .printer("On", {"other-report", "toner-low"})
                             .printer("Quiet", {})
                             .group(0x04)
                             .attribute(0x44, "printer-state-reasons", "offline-report")  // no printer-info
                             .printer("", {"offline-report-x"})
                             .end()
                             .bytes);
    auto cache = PrinterStatusCache::make([&](std::string_view request, double timeout) {
        return postIpp("127.0.0.1", server.port(), request, timeout);
    });
    EXPECT_EQ(cache->fetchOfflineDisplayNames(2.0), (std::optional<std::set<std::string>>({"", "Off"})));
    EXPECT_EQ(server.lastRequestBody(), PrinterStatusCache::ippRequest());
    EXPECT_NE(server.lastRequestHead().find("POST / HTTP/1.1"), std::string::npos);
    EXPECT_NE(server.lastRequestHead().find("Content-Type: application/ipp"), std::string::npos);

    // The body is a valid reply, so the result hangs on the 404 status alone.
    IppTestServer refusing(IppReply(0).printer("Off", {"offline-report"}).end().bytes, 404);
    EXPECT_EQ(postIpp("127.0.0.1", refusing.port(), "x", 2.0), std::nullopt);
}

TEST(PrinterStatusCache, RefreshesOncePerChange) {
    IppTestServer server(IppReply(0).printer("Off", {"offline-report"}).end().bytes);
    // The first fetch waits for the gate, so the second refresh surely finds it running.
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    // The gate is captured by value as a shared_future, which can be waited on again: the third
    // refresh passes it at once.
    auto cache = PrinterStatusCache::make([&, gate](std::string_view request, double timeout) {
        gate.wait();
        return postIpp("127.0.0.1", server.port(), request, timeout);
    });
    EXPECT_EQ(cache->snapshot(), PrinterStatusCache::Snapshot{});
    int completions = 0;
    cache->refresh([&] { ++completions; });
    // Adding 100 would make a wrongly kept callback plain in the count, which must end at 1.
    cache->refresh([&] { completions += 100; });  // dropped: one is running
    open.set_value();
    awaitRefresh(*cache);
    MainQueue::drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(cache->snapshot(), (PrinterStatusCache::Snapshot{{"Off"}, true}));
    cache->refresh([&] { ++completions; });  // same set: nothing posted
    awaitRefresh(*cache);
    MainQueue::drain();
    EXPECT_EQ(completions, 1);
}

// A fetch that brings no usable reply still makes its connection, but no completion is posted and
// the snapshot stays unpopulated, so a listing would go on showing printers as online.
TEST(PrinterStatusCache, SilentServerLeavesTheSnapshot) {
    IppTestServer silent("");
    auto cache = PrinterStatusCache::make([&](std::string_view request, double timeout) {
        return postIpp("127.0.0.1", silent.port(), request, timeout);
    });
    int completions = 0;
    cache->refresh([&] { ++completions; });
    awaitRefresh(*cache);
    MainQueue::drain();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(cache->snapshot(), PrinterStatusCache::Snapshot{});
    EXPECT_EQ(silent.connections(), 1);
}

}  // namespace
}  // namespace palomir
