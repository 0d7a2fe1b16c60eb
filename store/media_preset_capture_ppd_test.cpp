// What a printer's PPD offers (colour models, 16-bit switching, the per-printer caches) and
// the ticket operations built on it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/private_cupsd.h"
#include "platform/testing/temp_home.h"
#include "rip/printer_directory.h"
#include "store/media_preset_capture.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using Modes = MediaPresetCapture::PPDColorModes;
using BitDepth = MediaPresetCapture::PPDBitDepthOption;
using Switch = BitDepth::VendorSwitch;

// Takes the bare fixture name and adds the folder and ".ppd" itself, so SetUp can use one string
// both as the fixture name and as the queue name.
std::string ppdFixture(const std::string& name) {
    return readFile(std::string(PALOMIR_TESTDATA_DIR) + "/ppd/" + name + ".ppd");
}

// Puts end in place of each "\n", so "a\nb" with "\r\n" becomes "a\r\nb". A "\r" already in the
// text is kept, so the input must have bare "\n" ends or it would come out as "\r\r\n".
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Passes everything on to a folder of PPD files and counts the requests for bytes, including those
// that find no file. Listing the queues is not counted.
struct CountingPpds : PpdSource {
    // Inside the initialiser's parentheses folder is the parameter, not the member. The parameter
    // has been moved from by the time the constructor's body starts.
    explicit CountingPpds(std::filesystem::path folder) : folder(std::move(folder)) {}
    FolderPpdSource folder;
    // Mutable because ppdBytes is const, and atomic because the eight-thread test can reach it
    // from several threads at once.
    mutable std::atomic<int> reads{0};
    std::vector<std::string> queueNames() const override { return folder.queueNames(); }
    std::optional<std::string> ppdBytes(const std::string& queue) const override {
        ++reads;
        return folder.ppdBytes(queue);
    }
};

// Gives each test a folder of PPD files, a matching list of fake printers and empty caches. A test
// may add files and printers of its own, but has to do so before it first asks about that printer,
// since a failed answer is cached as well.
class PpdOptionsTest : public ::testing::Test {
protected:
    testing::TempDir folder;
    print_test::InstalledPrinters printers;
    // The test keeps its own share of the source that PpdSource is given, so it can still read the
    // count.
    std::shared_ptr<CountingPpds> ppds;

    void SetUp() override {
        for (const char* name :
             {"abw_calibration", "two_calibrations", "unknown_default", "no_color_model", "varnel", "latin1"}) {
            // The file's base name must equal the queue name, because the source looks a PPD up by
            // queue. The display name differs from it on purpose ("varnel display"), and the
            // printer type stays empty.
            writeFileAtomically(folder / (std::string(name) + ".ppd"), ppdFixture(name));
            printers->list.push_back({name, std::string(name) + " display", ""});
        }
        // The same PPD is stored again with other line ends and compressed, so that any difference
        // in the answers comes from the form of the bytes and not from their content.
        const std::string varnel = ppdFixture("varnel");
        writeFileAtomically(folder / "crlf.ppd", withLineEnds(varnel, "\r\n"));
        writeFileAtomically(folder / "cr.ppd", withLineEnds(varnel, "\r"));
        // Runs the real gzip program with the PPD on its standard input, so the machine running
        // the tests must have it.
        ProcessRunner gzip;
        gzip.executable = "gzip";
        gzip.arguments = {"-c"};
        gzip.standardInput = varnel;
        writeFileAtomically(folder / "gzip.ppd", gzip.run().standardOutput);
        // Only the two bytes that open a gzip stream, with no stream behind them.
        writeFileAtomically(folder / "magic.ppd", std::string("\x1f\x8b", 2));
        for (const char* name : {"crlf", "cr", "gzip", "magic"}) printers->list.push_back({name, name, ""});
        ppds = std::make_shared<CountingPpds>(folder.path());
        // The source is installed before the caches are cleared, so that whatever fills them next
        // is read from this test's folder.
        PpdSource::setCurrent(ppds);
        MediaPresetCapture::resetCachesForTesting();
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the source is given up while its folder still
        // exists. The caches are static and would otherwise carry this test's answers into the
        // next one.
        PpdSource::setCurrent(nullptr);
        MediaPresetCapture::resetCachesForTesting();
    }
};

// The fields are, in order, the Advanced B&W choice, the default, the calibration choice, a flag
// and the offered choices. Among these fixtures the flag is true only for the Varnel PPD, which is
// also the one whose calibration sets VarnelCurveSet.
const Modes varnelModes{
    std::nullopt, "VarnelGray8", "VarnelCalibrate", true, {"VarnelCalibrate", "VarnelGray16", "VarnelGray8"}};
// A bit-depth option can have two independent parts: a vendor switch (keyword, off choice, on
// choice) and a pair of colour models, first the 16-bit one and then its 8-bit partner. This PPD
// has both.
const BitDepth varnelBitDepth{Switch{"VarnelHighBit", "False", "True"}, "VarnelGray16", "VarnelGray8"};

TEST_F(PpdOptionsTest, ColorModesOfEachPpd) {
    struct Case {
        const char* printer;
        Modes expected;
    };
    // An empty Modes stands for three situations alike: a PPD without colour models, bytes that
    // give no PPD text, and a printer that does not exist.
    const Case cases[] = {
        // The ABW choice takes only that role, though its text names calibration.
        {"abw_calibration", {"ABWCal", "Gray", std::nullopt, false, {"ABWCal", "Gray", "RGB"}}},
        // Of two calibration choices the first wins; a translation can name the B&W role.
        {"two_calibrations", {"Mono", "RGB", "QTCAL", false, {"Mono", "QTCAL", "RGB", "Target"}}},
        // A default that is no choice is kept; a choice without "/" is its whole keyword.
        {"unknown_default", {std::nullopt, "Unknown", std::nullopt, false, {"Gray", "RGB"}}},
        {"no_color_model", {}},
        {"varnel", varnelModes},
        {"latin1", {std::nullopt, "Gray", "Etalon", false, {"Etalon", "Gray"}}},
        {"crlf", varnelModes},
        {"cr", varnelModes},
        {"gzip", {}},   // compressed: no PPD
        {"magic", {}},  // just the two gzip bytes: decoded as text, yields nothing
        {"nobody", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaPresetCapture::colorModes(c.printer), c.expected) << c.printer;
    // Both printers gave empty modes above, so only the text tells them apart: the two lone bytes
    // decode to something, while a real gzip stream is refused outright.
    EXPECT_TRUE(MediaPresetCapture::ppdText("magic"));
    EXPECT_FALSE(MediaPresetCapture::ppdText("gzip"));
}

// Feeds the parser text directly, so it needs neither printers nor caches. A keyword claimed by
// both roles is dropped from both, whichever line comes first, yet stays among the offered choices
// and is listed there once.
TEST(PpdColorModes, AChoiceListedForBothRolesTakesNeither) {
    struct Case {
        const char* lines;
        Modes expected;
    };
    // In the third case Gray is claimed twice and falls out, which leaves Target as the first pure
    // calibration choice and ABW as the first pure B&W one.
    const Case cases[] = {
        {"*ColorModel Gray/Advanced B&W Photo: \"\"\n*ColorModel Gray/Calibration: \"\"\n",
         {std::nullopt, std::nullopt, std::nullopt, false, {"Gray"}}},
        {"*ColorModel Gray/Calibration: \"\"\n*ColorModel Gray/Advanced B&W Photo: \"\"\n",
         {std::nullopt, std::nullopt, std::nullopt, false, {"Gray"}}},
        // The role then goes to the next choice that fits it alone.
        {"*ColorModel Gray/Advanced B&W Photo: \"\"\n*ColorModel Gray/Calibration: \"\"\n"
         "*ColorModel Target/Calibration: \"\"\n*ColorModel ABW/Advanced B&W: \"\"\n",
         {"ABW", std::nullopt, "Target", false, {"ABW", "Gray", "Target"}}},
        // One choice listed twice for the same role keeps it.
        {"*ColorModel Mono/Advanced B&W: \"\"\n*ColorModel Mono/Advanced B&W Photo: \"\"\n",
         {"Mono", std::nullopt, std::nullopt, false, {"Mono"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaPresetCapture::parseColorModes(c.lines), c.expected) << c.lines;
}

TEST_F(PpdOptionsTest, LineEndsDoNotMatter) {
    for (const char* printer : {"crlf", "cr"}) {
        EXPECT_EQ(MediaPresetCapture::bitDepthOption(printer), varnelBitDepth) << printer;
        // Comparing two results would also pass if both were empty, which is why a concrete name
        // is checked after the loop.
        EXPECT_EQ(MediaPresetCapture::mediaTypeNames(printer), MediaPresetCapture::mediaTypeNames("varnel")) << printer;
    }
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("cr", "Glossy"), "Premium Glossy");
    // The fixture stores the accented letter as one ISO Latin-1 byte, 0xE9. The answer must hold
    // it as UTF-8, the two bytes 0xC3 0xA9.
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("latin1", "Baryta"), "Baryta \u00e9clat");
}

TEST(PpdBitDepth, SwitchesAndColorModelPairs) {
    // Wraps the choices in a ColorModel block without a default. Cases that need one put a
    // *DefaultColorModel line in front.
    auto models = [](std::string lines) {
        return "*OpenUI *ColorModel/Color Mode: PickOne\n" + lines + "*CloseUI: *ColorModel\n";
    };
    // The default is X, which is none of the choices, so the off and on values can only come from
    // the choice lines.
    auto vendorOption = [](const std::string& keyword, const std::string& title, std::string choices) {
        return "*OpenUI *" + keyword + "/" + title + ": PickOne\n*Default" + keyword + ": X\n" + choices +
               "*CloseUI: *" + keyword + "\n";
    };
    // The 16-bit mark is the code "cupsBitsPerColor 16" with a single space. The name alone is not
    // enough: a later case writes two spaces, and Gray16 is then not taken as a 16-bit model.
    const std::string gray16 = "*ColorModel Gray16/Gray 16: \"<</cupsBitsPerColor 16>>setpagedevice\"\n";
    const std::string gray8 = "*ColorModel Gray8/Gray 8: \"<</cupsBitsPerColor 8>>setpagedevice\"\n";
    const std::string gray = "*ColorModel Gray/Gray: \"<</cupsBitsPerColor 8>>setpagedevice\"\n";
    // The keyword HB is fixed in these lines, so they only fit a vendorOption called with "HB".
    const std::string offOn = "*HB False/Off: \"\"\n*HB True/On: \"\"\n";
    struct Case {
        const char* label;
        std::string ppd;
        std::optional<BitDepth> expected;
    };
    // The partner of a 16-bit model is looked for in steps. Gray16 takes Gray8 if it is offered,
    // otherwise Gray; Deep has no such relative and takes the default, RGB. A model is never its
    // own partner, so a default of Deep gives no option at all. For the switch, the first option
    // with 16 in its title decides: HA has no off choice, because "None" contains "on", and HB
    // behind it is not tried.
    const Case cases[] = {
        {"Gray16 pairs with Gray8 first", models(gray16 + gray8 + gray), BitDepth{{}, "Gray16", "Gray8"}},
        {"then with Gray", models(gray16 + gray), BitDepth{{}, "Gray16", "Gray"}},
        {"16-bit code with a space of its own only",
         models("*ColorModel Gray16/Gray: \"<</cupsBitsPerColor  16>>\"\n" + gray), std::nullopt},
        {"no candidate: the default",
         "*DefaultColorModel: RGB\n" +
             models("*ColorModel Deep/Deep: \"cupsBitsPerColor 16\"\n*ColorModel RGB: \"\"\n"),
         BitDepth{{}, "Deep", "RGB"}},
        {"the default is the 16-bit choice",
         "*DefaultColorModel: Deep\n" +
             models("*ColorModel Deep/Deep: \"cupsBitsPerColor 16\"\n*ColorModel RGB: \"\"\n"),
         std::nullopt},
        {"the default offered with and without 16 bits is not its own partner",
         "*DefaultColorModel: Deep\n" +
             models("*ColorModel Deep/Deep: \"\"\n*ColorModel Deep/Deep: \"cupsBitsPerColor 16\"\n"),
         std::nullopt},
        {"False/Off and True/On", vendorOption("HB", "16-Bit Output", offOn), BitDepth{Switch{"HB", "False", "True"}}},
        {"switch beside a pair", vendorOption("HB", "16 bit", offOn) + models(gray16 + gray8),
         BitDepth{Switch{"HB", "False", "True"}, "Gray16", "Gray8"}},
        {"None holds \"on\": no off choice", vendorOption("HB", "16-bit", "*HB None/None: \"\"\n*HB On/On: \"\"\n"),
         std::nullopt},
        {"a single choice", vendorOption("HB", "16-bit", "*HB True/On: \"\"\n"), std::nullopt},
        {"only the first 16-bit option counts",
         vendorOption("HA", "16-bit", "*HA None/None: \"\"\n*HA On/On: \"\"\n") + vendorOption("HB", "16-bit", offOn),
         std::nullopt},
        {"choices end at *CloseUI",
         "*OpenUI *HB/16-bit: PickOne\n*HB True/On: \"\"\n*CloseUI: *HB\n*HB False/Off: \"\"\n", std::nullopt},
        {"a title without 16 is no switch", vendorOption("HB", "High bit", offOn), std::nullopt},
        {"neither", models(gray8 + gray), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaPresetCapture::parseBitDepthOption(c.ppd), c.expected) << c.label;
}

TEST_F(PpdOptionsTest, EachPrinterIsReadOnceFailuresToo) {
    // Called once to fill the cache and again after the file is gone, so both calls ask exactly
    // the same thing.
    auto colorModes = [] { return MediaPresetCapture::colorModes("varnel"); };
    EXPECT_EQ(colorModes(), varnelModes);
    EXPECT_EQ(MediaPresetCapture::bitDepthOption("varnel"), varnelBitDepth);
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("varnel", "Matte"), "Matte Paper");
    // Asking about a printer that does not exist leaves a cached failure behind, which the second
    // half of the test relies on.
    EXPECT_EQ(MediaPresetCapture::colorModes("nobody"), Modes{});
    EXPECT_EQ(MediaPresetCapture::bitDepthOption("nobody"), std::nullopt);
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("nobody", "Matte"), std::nullopt);
    // The counts are noted rather than compared with fixed numbers, so the test does not depend on
    // how many lookups the first answers took, only on there being no more afterwards.
    const int lookups = printers->lookups;
    const int reads = ppds->reads;
    // Changing the files now shows nothing: every answer comes from the caches.
    std::filesystem::remove(folder / "varnel.ppd");
    // With both a file and a list entry, nobody would now be found by a fresh lookup. Its answers
    // must stay empty all the same until the caches are reset.
    writeFileAtomically(folder / "nobody.ppd", ppdFixture("varnel"));
    printers->list.push_back({"nobody", "nobody", ""});
    EXPECT_EQ(colorModes(), varnelModes);
    EXPECT_EQ(MediaPresetCapture::bitDepthOption("varnel"), varnelBitDepth);
    // Glossy was not asked for before the file was removed, so this answer shows that the whole
    // table of media names is cached and not just the name requested first.
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("varnel", "Glossy"), "Premium Glossy");
    EXPECT_TRUE(MediaPresetCapture::ppdText("varnel"));
    EXPECT_EQ(MediaPresetCapture::colorModes("nobody"), Modes{});
    EXPECT_EQ(MediaPresetCapture::bitDepthOption("nobody"), std::nullopt);
    EXPECT_EQ(MediaPresetCapture::mediaTypeDisplayName("nobody", "Matte"), std::nullopt);
    // Equal answers alone could come from reading again. The unchanged counts show that neither
    // the printer list nor the source was asked.
    EXPECT_EQ(printers->lookups, lookups);
    EXPECT_EQ(ppds->reads, reads);

    // An empty name is answered at once, without a lookup.
    EXPECT_EQ(MediaPresetCapture::ppdText(""), std::nullopt);
    EXPECT_EQ(MediaPresetCapture::bitDepthOption(""), std::nullopt);
    EXPECT_EQ(printers->lookups, lookups);
}

TEST_F(PpdOptionsTest, AnEarlierQueueNameBeatsALaterDisplayName) {
    // "varnel display" is the display name of the varnel queue and the queue name of an
    // earlier destination holding the ABW fixture.
    writeFileAtomically(folder / "varnel display.ppd", ppdFixture("abw_calibration"));
    // Placed in front because list order decides here: the name matches this entry as a queue name
    // before the varnel entry is reached by its display name.
    printers->list.insert(printers->list.begin(), {"varnel display", "Earlier", ""});
    // The B&W choice shows which PPD was read, since the ABW fixture has one and the Varnel
    // fixture has none.
    EXPECT_EQ(MediaPresetCapture::colorModes("varnel display").blackAndWhite, "ABWCal");
    EXPECT_EQ(MediaPresetCapture::colorModes("varnel"), varnelModes);
}

// Lets eight threads make the first request for the same printer at nearly the same moment, while
// nothing is cached, and expects the full answer in each of them.
TEST_F(PpdOptionsTest, FirstRequestsFromEightThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own element. The vectors
    // never grow meanwhile, and no lock is needed.
    std::vector<Modes> modes(8);
    std::vector<std::optional<BitDepth>> bitDepths(8);
    std::vector<std::optional<std::string>> media(8);
    // Holds back the threads already started until all eight exist. Without it the first could
    // fill the caches before the last is created.
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it. Everything else is
        // shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            modes[i] = MediaPresetCapture::colorModes("varnel");
            bitDepths[i] = MediaPresetCapture::bitDepthOption("varnel");
            media[i] = MediaPresetCapture::mediaTypeDisplayName("varnel", "Matte");
        });
    }
    go = true;
    // Joining comes before the checks, since only then are all the results written and visible to
    // this thread.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(modes[i], varnelModes);
        EXPECT_EQ(bitDepths[i], varnelBitDepth);
        EXPECT_EQ(media[i], "Matte Paper");
    }
}

// The return value says whether the ticket was changed. A model is replaced only when the PPD
// offers choices and the model is not among them.
TEST_F(PpdOptionsTest, NormalizeColorModel) {
    struct Case {
        const char* label;
        const char* printer;
        std::optional<std::string> before;
        std::optional<std::string> after;
        bool changed;
    };
    // For varnel, RGB is not offered and becomes the default, VarnelGray8. For unknown_default,
    // CMYK is not offered either, but the default "Unknown" is no choice itself, so the setting is
    // removed. Without any choices there is nothing to judge by and RGB stays.
    const Case cases[] = {
        {"offered", "varnel", "VarnelGray16", "VarnelGray16", false},
        {"not offered: the default", "varnel", "RGB", "VarnelGray8", true},
        {"not offered, default not offered: removed", "unknown_default", "CMYK", std::nullopt, true},
        {"no setting", "varnel", std::nullopt, std::nullopt, false},
        {"no choices", "no_color_model", "RGB", "RGB", false},
        {"no PPD", "nobody", "RGB", "RGB", false},
    };
    for (const auto& c : cases) {
        PrintTicket ticket;
        // An unrelated setting, checked at the end to show that only ColorModel is touched.
        ticket.settings["MediaType"] = "Matte";
        if (c.before) ticket.settings["ColorModel"] = *c.before;
        EXPECT_EQ(MediaPresetCapture::normalizeColorModel(ticket, c.printer), c.changed) << c.label;
        auto it = ticket.settings.find("ColorModel");
        // Compared as optionals, so a removed setting is not mistaken for one left behind with an
        // empty value.
        EXPECT_EQ(it == ticket.settings.end() ? std::nullopt : std::optional(it->second), c.after) << c.label;
        EXPECT_EQ(ticket.settings.at("MediaType"), "Matte") << c.label;
    }
}

using Options = std::map<std::string, std::string>;

// One row for an operation that turns something on or off. Before and after are the complete
// settings of the ticket, not just the ones of interest.
struct TicketCase {
    const char* label;
    bool on;
    const char* printer;
    Options before;
    Options after;
};

// Takes the operation as a plain function pointer, so the three operations tested here must share
// this signature. Whole maps are compared, so a stray extra setting fails the case too. The
// printer is passed separately, and the ticket itself names none.
void runTicketCases(void (*operation)(bool, PrintTicket&, const std::string&), const std::vector<TicketCase>& cases) {
    for (const auto& c : cases) {
        PrintTicket ticket;
        ticket.settings = c.before;
        operation(c.on, ticket, c.printer);
        EXPECT_EQ(ticket.settings, c.after) << c.label;
    }
}

TEST_F(PpdOptionsTest, CalibrationAndAdvancedBlackAndWhite) {
    // Small PPDs the option tests do not need: a lower-case QuadToneRIP choice, and a
    // calibration choice without a default.
    writeFileAtomically(folder / "lower.ppd", "*ColorModel qtcal/Linearize: \"\"\n*ColorModel Gray: \"\"\n");
    // Neither choice has a translation, so Cal and ABW get their roles from the keywords alone.
    writeFileAtomically(folder / "nodefault.ppd", "*ColorModel Cal: \"\"\n*ColorModel ABW: \"\"\n");
    // The files and entries are in place before the first question about these printers; a
    // question asked earlier would have cached a failure.
    printers->list.push_back({"lower", "lower", ""});
    printers->list.push_back({"nodefault", "nodefault", ""});
    // "-" in all three curve settings is how a ticket for QuadToneRIP says that no curve is used.
    const Options curvesOff = {{"ripCurve1", "-"}, {"ripCurve2", "-"}, {"ripCurve3", "-"}};
    // Works on a copy, so curvesOff can be reused. insert keeps a value already present, so "more"
    // can add keys but not replace any.
    auto with = [](Options s, Options more) {
        s.insert(more.begin(), more.end());
        return s;
    };
    // Turning calibration on selects the calibration choice and also clears the curves: the three
    // ripCurve settings for a QuadToneRIP choice in either case, VarnelCurveSet for VarnelRIP.
    // Turning it off acts only if the calibration choice is the current model. Then QTCAL goes
    // back to the default RGB while the curve settings stay, and without a default the ColorModel
    // setting is removed.
    runTicketCases(
        MediaPresetCapture::applyCalibrationMode,
        {
            {"QT choice: curves off",
             true,
             "two_calibrations",
             {{"ColorModel", "RGB"}},
             with(curvesOff, {{"ColorModel", "QTCAL"}})},
            {"lower-case QT choice", true, "lower", {}, with(curvesOff, {{"ColorModel", "qtcal"}})},
            {"VarnelRIP: no curve set",
             true,
             "varnel",
             {{"ColorModel", "VarnelGray16"}},
             {{"ColorModel", "VarnelCalibrate"}, {"VarnelCurveSet", "None"}}},
            {"no curve-set option", true, "nodefault", {}, {{"ColorModel", "Cal"}}},
            {"off: back to the default, curves kept", false, "two_calibrations",
             with(curvesOff, {{"ColorModel", "QTCAL"}}), with(curvesOff, {{"ColorModel", "RGB"}})},
            {"off with a foreign model",
             false,
             "varnel",
             {{"ColorModel", "VarnelGray16"}},
             {{"ColorModel", "VarnelGray16"}}},
            {"off without a default",
             false,
             "nodefault",
             {{"ColorModel", "Cal"}, {"MediaType", "Matte"}},
             {{"MediaType", "Matte"}}},
            {"no calibration choice", true, "abw_calibration", {{"ColorModel", "Gray"}}, {{"ColorModel", "Gray"}}},
        });
    // Follows the same rules as calibration but changes no setting besides ColorModel. On a
    // printer without a B&W choice, turning it on leaves the ticket as it was.
    runTicketCases(
        MediaPresetCapture::applyAdvancedBlackAndWhite,
        {
            {"on", true, "abw_calibration", {{"ColorModel", "RGB"}}, {{"ColorModel", "ABWCal"}}},
            {"off: the default", false, "abw_calibration", {{"ColorModel", "ABWCal"}}, {{"ColorModel", "Gray"}}},
            {"off without a default", false, "nodefault", {{"ColorModel", "ABW"}}, {}},
            {"off with a foreign model", false, "abw_calibration", {{"ColorModel", "RGB"}}, {{"ColorModel", "RGB"}}},
            {"no B&W choice", true, "varnel", {{"ColorModel", "VarnelGray8"}}, {{"ColorModel", "VarnelGray8"}}},
        });
}

TEST_F(PpdOptionsTest, SixteenBit) {
    // The model is normalised first, then both parts of the option are set together. For varnel,
    // RGB first becomes the default VarnelGray8, which is half of the pair, so it ends as
    // VarnelGray16 with the switch at True. VarnelCalibrate is offered but belongs to neither side
    // of the pair, so the switch is left alone as well.
    runTicketCases(MediaPresetCapture::applySixteenBit,
                   {
                       {"on",
                        true,
                        "varnel",
                        {{"ColorModel", "VarnelGray8"}},
                        {{"ColorModel", "VarnelGray16"}, {"VarnelHighBit", "True"}}},
                       {"off",
                        false,
                        "varnel",
                        {{"ColorModel", "VarnelGray16"}, {"VarnelHighBit", "True"}},
                        {{"ColorModel", "VarnelGray8"}, {"VarnelHighBit", "False"}}},
                       {"an unoffered model is normalised first",
                        true,
                        "varnel",
                        {{"ColorModel", "RGB"}},
                        {{"ColorModel", "VarnelGray16"}, {"VarnelHighBit", "True"}}},
                       {"a third model: nothing, not even the switch",
                        true,
                        "varnel",
                        {{"ColorModel", "VarnelCalibrate"}},
                        {{"ColorModel", "VarnelCalibrate"}}},
                       {"no 16-bit option: normalised only",
                        true,
                        "abw_calibration",
                        {{"ColorModel", "CMYK"}},
                        {{"ColorModel", "Gray"}}},
                   });
}

TEST_F(PpdOptionsTest, ColorMatchingFollowsThePrinterKind) {
    // A folder apart from the fixture's own. Only the probe reads it, so these two PPDs belong to
    // no installed printer.
    testing::TempDir headers;
    // The NickName is the same text as the printer type recorded in the VarnelRIP cases below,
    // which name no queue. The two PPDs differ in whether they name a colour matching mode.
    writeFileAtomically(headers / "vendor.ppd",
                        "*NickName: \"VarnelRIP 2.1 Vendor\"\n*APCustomColorMatchingName: \"Varnel\"\n");
    writeFileAtomically(headers / "plain.ppd", "*NickName: \"VarnelRIP 2.1 Plain\"\n");
    PPDFilterProbe probe(std::make_shared<FolderPpdSource>(headers.path()));
    // The third field is the type the printer reports now. The printers from SetUp leave it empty.
    printers->list.push_back({"qtr", "QTR", "QuadToneRIP 3.1"});
    printers->list.push_back({"office", "Office", "Generic PostScript"});
    // Each ticket starts with both profile settings, so every case also shows which of them the
    // operation removes.
    const Options profiles = {{"APCustomColorMatchingProfile", "p.icc"}, {"PMCustomProfileDictionaryStr", "d"}};
    const Options keepsProfile = {{"APCustomColorMatchingProfile", "p.icc"}};
    struct Case {
        const char* label;
        std::string queue;
        std::string recordedType;
        bool application;
        bool abw;
        std::string mode;
        Options kept;
    };
    // The printer kind decides first. QuadToneRIP gets vendor matching whatever the flags say, and
    // VarnelRIP depends on its PPD. Only for other printers do the flags count, with Advanced B&W
    // ahead of application matching. The profile name survives with vendor matching on a RIP, and
    // both profile settings survive only with ColorSync.
    const Case cases[] = {
        {"QuadToneRIP, flags unread", "qtr", "", true, true, "AP_VendorColorMatching", keepsProfile},
        {"live type beats the recorded one", "qtr", "Generic", false, false, "AP_VendorColorMatching", keepsProfile},
        {"VarnelRIP naming a vendor mode", "", "VarnelRIP 2.1 Vendor", false, false, "AP_VendorColorMatching",
         keepsProfile},
        {"VarnelRIP without one", "", "VarnelRIP 2.1 Plain", false, true, "AP_ApplicationColorMatching", {}},
        {"standard, Advanced B&W", "office", "", true, true, "AP_VendorColorMatching", {}},
        {"standard, application matching", "office", "", true, false, "AP_ApplicationColorMatching", {}},
        {"standard, neither", "office", "", false, false, "AP_ColorSyncColorMatching", profiles},
        {"Umbragraph, neither", "", "Umbragraph 1", false, false, "AP_ColorSyncColorMatching", profiles},
    };
    for (const auto& c : cases) {
        PrintTicket ticket;
        // Empty strings in the table mean that the field stays unset, which is not the same as a
        // ticket holding an empty name.
        if (!c.queue.empty()) ticket.printerName = c.queue;
        if (!c.recordedType.empty()) ticket.printerType = c.recordedType;
        ticket.settings = profiles;
        MediaPresetCapture::applyColorMatching(ticket, c.application, c.abw, probe);
        // The expected result is the surviving profile settings plus the mode, so a setting that
        // should have been dropped fails the comparison.
        Options expected = c.kept;
        expected["AP_ColorMatchingMode"] = c.mode;
        EXPECT_EQ(ticket.settings, expected) << c.label;
    }
}

TEST_F(PpdOptionsTest, PresetsHoldTheTicketInItsOwnForm) {
    PrintTicket ticket;
    ticket.printerName = "varnel";
    ticket.paperName = "US Letter";
    // The paper text below still reads 612x792, so turning the page does not swap the sides in the
    // summary.
    ticket.orientation = PrintTicket::Orientation::landscape;
    ticket.settings = {{"MediaType", "Matte"}, {"cupsPrintQuality", "High"}};
    const MediaPreset preset = MediaPresetCapture::makePreset("Matte", ticket, "/icc/p900.icc", "perceptual");
    EXPECT_EQ(preset.id, std::nullopt);
    EXPECT_EQ(preset.paperSize, "US Letter (612x792 pt)");
    EXPECT_EQ(preset.mediaName, "Matte Paper");
    EXPECT_EQ(preset.quality, "High");
    EXPECT_EQ(preset.profile, "/icc/p900.icc");
    EXPECT_EQ(preset.intent, "perceptual");
    // The whole ticket comes back, including the orientation, which none of the preset's readable
    // fields checked above shows.
    EXPECT_EQ(MediaPresetCapture::unarchiveSettings(preset), ticket);

    PrintTicket unstorable = ticket;
    // A key with a space in it cannot be encoded. The preset is still made, only without its
    // stored ticket.
    unstorable.settings["bad key"] = "x";
    EXPECT_EQ(MediaPresetCapture::makePreset("x", unstorable, {}, {}).vendorBlob, std::nullopt);

    auto withBlob = [](std::string bytes) {
        MediaPreset p;
        p.vendorBlob = Blob(bytes.begin(), bytes.end());
        return p;
    };
    EXPECT_EQ(MediaPresetCapture::unarchiveSettings(MediaPreset{}), std::nullopt);
    // The start of a binary property list, 8 characters and 3 more bytes, is not the ticket's own
    // form and gives no ticket.
    EXPECT_EQ(MediaPresetCapture::unarchiveSettings(withBlob(std::string("bplist00\xd4\x01\x02", 11))), std::nullopt);
    // Well-formed JSON, but a list at the top, so it is not a ticket either.
    EXPECT_EQ(MediaPresetCapture::unarchiveSettings(withBlob("[1, 2]")), std::nullopt);
    const auto bytes = *ticket.encode();
    std::string padded(bytes.begin(), bytes.end());
    // Fills the encoded ticket up to 65537 bytes, one more than 64 KiB. The spaces add no content,
    // so the size is what gets it refused. The subtraction is unsigned and needs an encoding no
    // longer than that.
    padded.append(65537 - padded.size(), ' ');
    EXPECT_EQ(MediaPresetCapture::unarchiveSettings(withBlob(padded)), std::nullopt);
}

TEST(MediaPresetCaptureCopy, SettingsReplacedFieldsCopied) {
    PrintTicket from;
    from.paperSize = {595, 842};
    from.scalingFactor = 0.5;
    from.settings = {{"ColorModel", "Gray"}};
    PrintTicket to;
    // The source ticket names no printer, so the target's printer name and type must survive the
    // copy.
    to.printerName = "office";
    to.printerType = "Generic";
    to.paperName = "US Letter";
    to.settings = {{"ColorModel", "RGB"}, {"MediaType", "Matte"}, {"Resolution", "720dpi"}};
    MediaPresetCapture::copyPrintInfo(from, to);
    // Everything else comes from the source, even what is unset there: the paper name "US Letter"
    // disappears, and so do MediaType and Resolution, because the settings are replaced and not
    // merged.
    PrintTicket expected = from;
    expected.printerName = "office";
    expected.printerType = "Generic";
    EXPECT_EQ(to, expected);

    // Once the source names a printer, the target's own is replaced, and its type "Generic" goes
    // with it, since the source has no type.
    from.printerName = "varnel";
    MediaPresetCapture::copyPrintInfo(from, to);
    EXPECT_EQ(to, from);
}

// Against the suite's private cupsd: the PPD arrives through cupsGetPPD3.
TEST(MediaPresetCaptureCups, ColorModesThroughTheServer) {
    std::string why;
    auto cupsd = testing::PrivateCupsd::attach(&why);
    // Without a private server the test is skipped and gives the reason, so the suite can run on a
    // machine without one.
    if (!cupsd) GTEST_SKIP() << why;
    testing::PrivateQueue queue("PalomirStoreVarnel", std::string(PALOMIR_TESTDATA_DIR) + "/ppd/varnel.ppd",
                                "Varnel Display");
    ASSERT_TRUE(queue.added()) << queue.output();
    // Passing null puts the real printer list and PPD source back in use. The caches are cleared
    // after that, so nothing learned from a fake can answer.
    CupsPrinters::setCurrent(nullptr);
    PpdSource::setCurrent(nullptr);
    MediaPresetCapture::resetCachesForTesting();
    // Asked once by display name and once by queue name, so both ways of naming a printer are
    // tried against the server.
    EXPECT_EQ(MediaPresetCapture::colorModes("Varnel Display"), varnelModes);
    EXPECT_EQ(MediaPresetCapture::bitDepthOption("PalomirStoreVarnel"), varnelBitDepth);
    // The caches outlive the queue, so its answers are dropped for the tests that follow.
    MediaPresetCapture::resetCachesForTesting();
}

}  // namespace
}  // namespace palomir
