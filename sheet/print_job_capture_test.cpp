/*
 * Checks the capture in both directions: a sheet and its ticket become a record with image rows,
 * and stored rows and a ticket become images and a sheet again. It then checks the JPEG thumbnails
 * and the pass that fills missing ones into a database. Many tests are tables of cases run through
 * one loop, with small lambdas standing in for the look-ups, the image decoder and the sheet
 * renderer. The base fixture resets the shared media caches and owns a scratch directory; the
 * backfill fixture builds on it and must open and migrate a database there before any job is
 * recorded. Thumbnail pixels are compared after decoding and within tolerances, because JPEG is
 * lossy.
 */
#include "sheet/print_job_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "imaging/source_image_cache.h"
#include "platform/graphics/image_rendering.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/temp_home.h"
#include "sheet/test_support/sheet_test_support.h"
#include "store/media_preset_capture.h"
#include "store/print_job_store.h"
#include "store/varnel_database.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using sheet_test::placed;

const std::filesystem::path kImaging = std::filesystem::path(PALOMIR_SOURCE_DIR) / "imaging/testdata";

// Media names stay as the ticket has them: no printer, so no PPD is ever read.
class PrintJobCaptureTest : public ::testing::Test {
protected:
    // The caches are reset through a static call and so outlive a single test. Clearing them on
    // both sides keeps media names found by other tests out of this one, and the other way round.
    void SetUp() override { MediaPresetCapture::resetCachesForTesting(); }
    void TearDown() override { MediaPresetCapture::resetCachesForTesting(); }

    // Sets the paper's name but not its size, so tests that expect "612x792 pt" rely on the
    // default size of a PrintTicket.
    static PrintTicket letter(std::map<std::string, std::string> settings = {}) {
        PrintTicket t;
        t.paperName = "US Letter";
        t.settings = std::move(settings);
        return t;
    }
    // Writes a mid-grey 8-bit picture. libvips picks the file format from the suffix of the path,
    // so the same helper serves for PNG and JPEG.
    static void writeImage(const std::filesystem::path& path, int width, int height) {
        Image::solid(width, height, {0.5, 0.5, 0.5}, PixelDepth::u8).vips().write_to_file(path.c_str());
    }

    print_test::InstalledPrinters noPrinters;
    palomir::testing::TempDir dir;
};

// ---------------------------------------------------------------------------------
// makeJob

TEST_F(PrintJobCaptureTest, RecordFieldsComeFromTheTicketAndTheSheet) {
    SheetDocument document;
    // OutputMode and Resolution are both set so that the quality expected below, "Photo", also
    // shows which of the two wins.
    PrintTicket ticket = letter({{"MediaType", "Matte"}, {"OutputMode", "Photo"}, {"Resolution", "720dpi"}});
    // createdAt is compared as seconds since the epoch in a double. Reading the clock before and
    // after the call brackets it without needing a fake clock.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto job = PrintJobCapture::makeJob(document, ticket, "Palomir-Pro", "queued", {}, {});
    const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const PrintJobRecord& r = job.record;
    EXPECT_FALSE(r.id);
    EXPECT_GE(r.createdAt, before);
    EXPECT_LE(r.createdAt, after);
    EXPECT_EQ(r.sourceApp, "Palomir-Pro");
    EXPECT_EQ(r.status, "queued");
    EXPECT_FALSE(r.jobName);  // no images
    EXPECT_TRUE(job.images.empty());
    EXPECT_EQ(r.paperSize, "US Letter (612x792 pt)");
    EXPECT_EQ(r.mediaName, "Matte");
    EXPECT_EQ(r.quality, "Photo");
    ASSERT_TRUE(r.vendorBlob);
    // The blob has to decode to an equal ticket, because printInfo later rebuilds the ticket from
    // nothing but these bytes.
    EXPECT_EQ(PrintTicket::decode(*r.vendorBlob), ticket);
    EXPECT_FALSE(r.clientName || r.notes || r.queueOrder || r.failedReason || r.blobVerifiedAt || r.sheetThumbnail);
    EXPECT_FALSE(r.isFavorite);
    EXPECT_EQ(r.colorLabel, 0);
    EXPECT_EQ(r.imageCount, 0);
}

// The name is the first path's file name without its last extension, so "archive.tar.gz" keeps
// "archive.tar". The number is the count of images less one: three paths give "pier + 2 more", and
// a single path gets no suffix.
TEST_F(PrintJobCaptureTest, JobNameIsTheFirstFileWithACountOfTheOthers) {
    const RectD frame{0, 0, 100, 100};
    struct Case {
        std::vector<std::string> paths;
        const char* name;
    } cases[] = {
        {{"/photos/pier.tif"}, "pier"},
        {{"/photos/pier.tif", "/b.jpg", "/c.png"}, "pier + 2 more"},
        {{"/photos/a.tif", "/b.tif"}, "a + 1 more"},
        {{"/photos/archive.tar.gz"}, "archive.tar"},
        {{"/photos/no extension"}, "no extension"},
    };
    for (const auto& c : cases) {
        SheetDocument document;
        for (const auto& p : c.paths) document.images.push_back(placed(p, frame));
        // Both look-ups are empty std::functions here although the document has images. Calling an
        // empty one throws std::bad_function_call, so makeJob has to test them before use.
        auto job = PrintJobCapture::makeJob(document, letter(), "App", "done", {}, {});
        EXPECT_EQ(job.record.jobName.value_or("<none>"), c.name);
        EXPECT_EQ(job.images.size(), c.paths.size());
        EXPECT_EQ(job.images.front().filePath, c.paths.front());
    }
}

TEST_F(PrintJobCaptureTest, ColourPathOfTheRecord) {
    using O = std::optional<std::string>;
    // The saturation intent is set in each case but expected only under appManagedRGB. The grey
    // case carries a profile path that must not reach the record, and an app-managed sheet without
    // a path still records its intent.
    struct Case {
        PixelColorMode mode;
        O path;
        O profile, intent;
    } cases[] = {
        {PixelColorMode::grayGamma22, "/p/ignored.icc", {}, {}},
        {PixelColorMode::printerManagedRGB, {}, "Printer Managed", {}},
        {PixelColorMode::appManagedRGB, "/p/Paper.icc", "/p/Paper.icc", "saturation"},
        {PixelColorMode::appManagedRGB, {}, {}, "saturation"},
        {PixelColorMode::unmanagedDeviceRGB, {}, "No Color Management", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.mode));
        SheetDocument document;
        document.layout.pixelColorMode = c.mode;
        document.layout.colorProfilePath = c.path;
        document.layout.colorIntent = VarnelRenderingIntent::saturation;
        auto job = PrintJobCapture::makeJob(document, letter(), "App", "done", {}, {});
        EXPECT_EQ(job.record.profile, c.profile);
        EXPECT_EQ(job.record.intent, c.intent);
    }
}

TEST_F(PrintJobCaptureTest, RipCurveRule) {
    using S = std::map<std::string, std::string>;
    // ripCurve1 is asked first and passed over when it is "-" or blank; VarnelCurveSet comes next
    // and is passed over when it is "None" or blank. Blankness is judged on trimmed text, but the
    // recorded value is untrimmed: "  Warm K7 " keeps its spaces.
    struct Case {
        S settings;
        std::optional<std::string> curve;
    } cases[] = {
        {{}, std::nullopt},
        {{{"ripCurve1", "-"}, {"VarnelCurveSet", "None"}}, std::nullopt},
        {{{"ripCurve1", "Warm"}, {"VarnelCurveSet", "Cool"}}, "Warm"},
        {{{"ripCurve1", "-"}, {"VarnelCurveSet", "Cool"}}, "Cool"},
        {{{"ripCurve1", " \t "}, {"VarnelCurveSet", "Cool"}}, "Cool"},
        {{{"ripCurve1", "\u00A0"}, {"VarnelCurveSet", "\t"}}, std::nullopt},  // no-break space is blank
        {{{"ripCurve1", "  Warm K7 "}}, "  Warm K7 "},
        {{{"VarnelCurveSet", "-"}}, "-"},  // each setting has its own "no curve" word
        {{{"ripCurve1", "None"}}, "None"},
    };
    for (const auto& c : cases) {
        auto job = PrintJobCapture::makeJob(SheetDocument{}, letter(c.settings), "App", "done", {}, {});
        // An empty map has no first element to dereference, hence the check. The map sorts by key
        // and capitals come before small letters, so when both settings are present the message
        // shows the value of VarnelCurveSet.
        EXPECT_EQ(job.record.qtrCurve, c.curve) << (c.settings.empty() ? "" : c.settings.begin()->second);
    }
}

TEST_F(PrintJobCaptureTest, ImageRowsRecordTheFittedRectangleAndScale) {
    SheetDocument document;
    PlacedImage flat = placed("/s/flat.tif", {36, 72, 360, 240});  // 5 inches wide
    // The initialiser runs top, left, bottom, right, as the four margin checks below confirm.
    // Different numbers make a swapped pair of sides show up.
    flat.margins = {1, 2, 3, 4};
    flat.markStyle = TrimMarkStyle::crosshair;
    flat.edits.contrast = 1.2;
    document.images = {flat, placed("/s/turned.tif", {0, 0, 360, 360}, 1), placed("/s/unknown.tif", {5, 6, 70, 80}),
                       placed("/s/zero.tif", {0, 0, 360, 240})};
    // The sizes are those of the file's pixels before the placement's own quarter turns. An image
    // with no known size can be neither fitted nor scaled, so unknown.tif keeps its frame and gets
    // no scale.
    auto pixelSize = [](const URL& url) -> std::optional<SizeD> {
        auto name = url.path().filename();
        if (name == "flat.tif" || name == "zero.tif") return SizeD{3600, 2400};
        if (name == "turned.tif") return SizeD{2400, 3600};  // portrait pixels, turned once
        return std::nullopt;
    };
    // Gives flat.tif no resolution, so the assumed 360 dpi applies. The unequal pair for
    // turned.tif shows which axis is used once the picture has been turned.
    auto sourceDPI = [](const URL& url) -> std::optional<SizeD> {
        auto name = url.path().filename();
        if (name == "turned.tif") return SizeD{300, 150};
        if (name == "zero.tif") return SizeD{0, 0};
        return std::nullopt;
    };
    auto job = PrintJobCapture::makeJob(document, letter(), "App", "done", pixelSize, sourceDPI);
    ASSERT_EQ(job.images.size(), 4u);

    const PrintJobImage& a = job.images[0];
    EXPECT_EQ(a.filePath, "/s/flat.tif");
    EXPECT_EQ((RectD{a.x, a.y, a.w, a.h}), (RectD{36, 72, 360, 240}));
    EXPECT_DOUBLE_EQ(a.scale.value_or(-1), 50);  // 720 ppi against the assumed 360 dpi
    EXPECT_EQ(a.marginTop, 1);
    EXPECT_EQ(a.marginLeft, 2);
    EXPECT_EQ(a.marginBottom, 3);
    EXPECT_EQ(a.marginRight, 4);
    EXPECT_EQ(a.markStyle, "crosshair");
    // makeJob has no access to a store, so there is no id yet for the row or for the job it
    // belongs to.
    EXPECT_FALSE(a.id || a.jobID || a.contentHash || a.thumbnail);
    ASSERT_TRUE(a.placement);
    // The placement is the image written as JSON. It has to equal the original in full, including
    // edits that have no column of their own.
    auto decoded = decodeSheetJSON<PlacedImage>(std::string(a.placement->begin(), a.placement->end()));
    EXPECT_EQ(decoded, flat);

    // Upright 3600 × 2400 in a square frame: fitted and centred; the height's resolution.
    const PrintJobImage& b = job.images[1];
    // The turned pixels are 3600 × 2400, a ratio of 3:2, so the 360-point square holds them at 360
    // × 240. The spare 120 points are split evenly, which puts the top at 60.
    EXPECT_EQ((RectD{b.x, b.y, b.w, b.h}), (RectD{0, 60, 360, 240}));
    // 3600 pixels over 360 points, or 5 inches, is 720 ppi. After one quarter turn the width on
    // paper runs along the file's height, so 150 dpi counts and not 300: 150 × 100 / 720 is about
    // 20.8 percent.
    EXPECT_NEAR(b.scale.value_or(-1), 150 * 100 / 720.0, 1e-9);
    auto bPlacement = decodeSheetJSON<PlacedImage>(std::string(b.placement->begin(), b.placement->end()));
    ASSERT_TRUE(bPlacement);
    EXPECT_EQ(bPlacement->frame, (RectD{0, 0, 360, 360}));  // its own frame, not the fitted one

    const PrintJobImage& c = job.images[2];
    EXPECT_EQ((RectD{c.x, c.y, c.w, c.h}), (RectD{5, 6, 70, 80}));
    EXPECT_FALSE(c.scale);

    EXPECT_DOUBLE_EQ(job.images[3].scale.value_or(-1), 50);  // a resolution of 0 counts as none
}

// The print layout answers the capture's look-ups from what its image cache holds,
// without decoding anything.
TEST_F(PrintJobCaptureTest, LookUpsAnswerFromTheCachesStoredEntries) {
    int decodes = 0;
    // The decoder claims 3000 × 2000 for files that are really 6 × 4, and returns a one-pixel
    // image. A look-up that gives 3000 × 2000 can therefore have read it only from the stored
    // entry.
    SourceImageCache cache(1600, [&](const std::filesystem::path& path, int) {
        ++decodes;
        const Image pixel = Image::solid(1, 1, {0.5, 0.5, 0.5}, PixelDepth::u8);
        SourceImageCache::Entry entry{pixel, {3000, 2000}};
        if (path.filename() == "scan.png") entry.sourceDPI = std::pair(300.0, 150.0);
        return std::optional(entry);
    });
    // absent.png does exist on disk but is not loaded through entry below. The look-ups must
    // answer nothing for it instead of decoding it on demand.
    for (const char* name : {"scan.png", "plain.png", "absent.png"}) writeImage(dir / name, 6, 4);
    ASSERT_TRUE(cache.entry(dir / "scan.png"));
    ASSERT_TRUE(cache.entry(dir / "plain.png"));
    const auto pixelSize = PrintJobCapture::pixelSizeLookup(cache);
    const auto sourceDPI = PrintJobCapture::sourceDPILookup(cache);

    EXPECT_EQ(pixelSize(URL::fileURL(dir / "scan.png")), (SizeD{3000, 2000}));
    EXPECT_EQ(sourceDPI(URL::fileURL(dir / "scan.png")), (SizeD{300, 150}));
    EXPECT_EQ(sourceDPI(URL::fileURL(dir / "plain.png")), std::nullopt);
    EXPECT_EQ(pixelSize(URL::fileURL(dir / "absent.png")), std::nullopt);
    EXPECT_EQ(sourceDPI(URL::fileURL(dir / "absent.png")), std::nullopt);
    // Two decodes are the two entry calls above; the five look-ups added none.
    EXPECT_EQ(decodes, 2);
}

// ---------------------------------------------------------------------------------
// Label, ticket and drift

TEST_F(PrintJobCaptureTest, PrintConditionsLabel) {
    using S = std::map<std::string, std::string>;
    using O = std::optional<std::string>;
    // A media value gets the prefix "Media" when its whole text is a signed integer that fits in
    // 64 bits, and its spelling is kept, so "+7" becomes "Media +7". A leading space, a fraction,
    // a lone sign or 9223372036854775808, one above the limit, leaves the text as it is. Empty
    // settings and grey mode add no part, and with no parts at all there is no label.
    struct Case {
        PixelColorMode mode;
        O path;
        S settings;
        O label;
    } cases[] = {
        {PixelColorMode::appManagedRGB,
         "/icc/Matte.icc",
         {{"MediaType", "3"}, {"cupsPrintQuality", "High"}},
         "Matte (perceptual) \u00B7 Media 3 \u00B7 High"},
        {PixelColorMode::grayGamma22, {}, {}, {}},
        {PixelColorMode::appManagedRGB, {}, {{"MediaType", ""}, {"Resolution", ""}}, {}},
        {PixelColorMode::printerManagedRGB, {}, {}, "Printer Managed"},
        {PixelColorMode::unmanagedDeviceRGB,
         {},
         {{"MediaType", "Premium Luster"}},
         "No Color Management \u00B7 Premium Luster"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "-12"}}, "Media -12"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "+7"}}, "Media +7"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "3.5"}}, "3.5"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "+"}}, "+"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", " 3"}}, " 3"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "9223372036854775807"}}, "Media 9223372036854775807"},
        {PixelColorMode::grayGamma22, {}, {{"MediaType", "9223372036854775808"}}, "9223372036854775808"},
        {PixelColorMode::grayGamma22, {}, {{"OutputMode", "Photo"}, {"Resolution", "1440"}}, "Photo"},
    };
    for (const auto& c : cases) {
        SheetDocument document;
        document.layout.pixelColorMode = c.mode;
        document.layout.colorProfilePath = c.path;
        // Perceptual is set in each case, yet it appears only in the first label: the intent is
        // shown in brackets after a profile's name and has no place without one.
        document.layout.colorIntent = VarnelRenderingIntent::perceptual;
        EXPECT_EQ(PrintJobCapture::printConditionsLabel(document, letter(c.settings)), c.label)
            << c.label.value_or("<none>");
    }
}

TEST_F(PrintJobCaptureTest, TicketOfAJobIsReadOnlyFromOurOwnFormat) {
    PrintTicket ticket = letter({{"MediaType", "Matte"}});
    ticket.printerName = "P900";
    PrintJobRecord job;
    // A job without a blob has no ticket, which is an ordinary state and not an error.
    EXPECT_FALSE(PrintJobCapture::printInfo(job));
    job.vendorBlob = ticket.encode();
    EXPECT_EQ(PrintJobCapture::printInfo(job), ticket);
    // Three kinds of bytes that are not a ticket: the header of a binary property list,
    // well-formed JSON of the wrong shape, and nothing at all. Each must give no ticket instead of
    // one filled with defaults.
    for (std::string foreign : {std::string("bplist00\xd4\x01\x02"), std::string("[1,2]"), std::string()}) {
        job.vendorBlob = Blob(foreign.begin(), foreign.end());
        EXPECT_FALSE(PrintJobCapture::printInfo(job)) << foreign;
    }
}

TEST_F(PrintJobCaptureTest, DriftComparesTheJobsTextsWithTheTicket) {
    PrintJobRecord job;
    job.paperSize = "A4 (595x842 pt)";
    job.mediaName = "Matte";
    job.quality = "High";
    PrintTicket ticket = letter({{"MediaType", "Matte"}});
    // Paper and quality differ and media agrees, so there are two sentences, in that order. The
    // ticket's paper text is composed from its name and size just as makeJob does it, and a
    // setting the ticket lacks reads "not set".
    EXPECT_EQ(
        PrintJobCapture::settingsDrift(job, ticket),
        (std::vector<std::string>{"Paper was \"A4 (595x842 pt)\", the ticket now reads \"US Letter (612x792 pt)\".",
                                  "Quality was \"High\", the ticket now reads not set."}));
    job.paperSize = "US Letter (612x792 pt)";
    // With the quality now missing on both sides there is nothing to compare, so it must not be
    // reported as drift.
    job.quality.reset();
    EXPECT_TRUE(PrintJobCapture::settingsDrift(job, ticket).empty());
}

// ---------------------------------------------------------------------------------
// Rows back to images and sheets

TEST_F(PrintJobCaptureTest, StoredPlacementComesBackWithAFreshIDAndTheRowsPath) {
    PlacedImage original = placed("/old/place/a.tif", {10, 20, 300, 200}, 3);
    original.edits.brightness = 0.25;
    original.markStyle = TrimMarkStyle::line;
    original.chartCaption = ChartCaption{"Step wedge", "K7", 2, "lab"};
    SheetDocument document;
    document.images = {original};
    // No look-ups are needed here: the placement is stored whole even when the pixel size is
    // unknown.
    PrintJobImage row = PrintJobCapture::makeJob(document, letter(), "App", "done", {}, {}).images[0];
    // The row's path differs from the one inside the placement, and the row has to win, so a row
    // whose path has been changed opens the file at its new place.
    row.filePath = "/new place/a.tif";
    row.x = 999;  // the columns are not used while the placement reads

    PlacedImage back = PrintJobCapture::placedImage(row);
    EXPECT_NE(back.id, original.id);
    EXPECT_FALSE(back.id.isNull());
    EXPECT_EQ(back.sourceURL, URL::fileURL("/new place/a.tif"));
    // The id and the path are the two fields meant to differ. Putting the old values back lets a
    // single comparison cover the remaining ones.
    back.id = original.id;
    back.sourceURL = original.sourceURL;
    EXPECT_EQ(back, original);

    // A placement that no longer reads falls back to the columns.
    row.placement = Blob{'{', '}'};
    // An unknown mark style must not stop the fallback; it reads as no marks.
    row.markStyle = "bogus";
    PlacedImage fallback = PrintJobCapture::placedImage(row);
    // 999 was written to the column alone, so seeing it here proves that the frame now comes from
    // the columns and not from the placement.
    EXPECT_EQ(fallback.frame.x, 999);
    EXPECT_EQ(fallback.markStyle, TrimMarkStyle::none);
    // Each row gives its own image; equal rows are not merged.
    EXPECT_EQ(PrintJobCapture::placedImages({row, row}).size(), 2u);
}

TEST_F(PrintJobCaptureTest, ColumnsRebuildAnImageTurnedByTheTwoPercentRule) {
    writeImage(dir / "landscape.png", 60, 40);
    writeImage(dir / "portrait.png", 40, 60);
    writeImage(dir / "square.png", 100, 101);
    // Opening a FIFO for reading blocks until something opens it for writing. If the header reader
    // did not turn away such files first, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // The width and height are the row's rectangle, and the picture counts as turned when one of
    // the two shapes is wide and the other tall by more than 2 percent. A 204 × 200 rectangle is
    // exactly 1.02 and still counts as square, while 205 × 200 is 1.025 and counts as wide against
    // the portrait file. A missing file, a FIFO or a zero width gives no turn.
    struct Case {
        std::filesystem::path file;
        double w, h;
        bool turned;
    } cases[] = {
        {dir / "portrait.png", 300, 200, true},
        {dir / "landscape.png", 200, 300, true},
        {dir / "landscape.png", 300, 200, false},
        {dir / "portrait.png", 200, 300, false},
        {dir / "square.png", 300, 200, false},  // 1 % taller: counts as square
        {dir / "square.png", 200, 300, false},
        {dir / "portrait.png", 204, 200, false},  // the rectangle within 2 % of square
        {dir / "portrait.png", 205, 200, true},
        {kImaging / "orient6.jpg", 300, 200, true},  // stored 40 × 30, upright 30 × 40
        {dir / "missing.png", 300, 200, false},
        {dir / "pipe.png", 300, 200, false},
        {dir / "portrait.png", 0, 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        PrintJobImage row;
        row.filePath = c.file.string();
        row.x = 12;
        row.y = 34;
        row.w = c.w;
        row.h = c.h;
        // Four different margins in the order top, right, bottom, left, while MarginInsets takes
        // top, left, bottom, right. That is why the expected value below reads 1, 4, 3, 2.
        row.marginTop = 1;
        row.marginRight = 2;
        row.marginBottom = 3;
        row.marginLeft = 4;
        row.markStyle = "line";
        row.scale = 50;
        EXPECT_EQ(PrintJobCapture::looksQuarterTurned(row), c.turned);
        PlacedImage image = PrintJobCapture::placedImage(row);
        // The columns can show that a picture lies the other way but not whether it was turned
        // once or three times, so a recovered turn is always a single one.
        EXPECT_EQ(image.rotationQuarterTurns, c.turned ? 1 : 0);
        EXPECT_EQ(image.frame, (RectD{12, 34, c.w, c.h}));
        EXPECT_EQ(image.margins, (MarginInsets{1, 4, 3, 2}));
        EXPECT_EQ(image.markStyle, TrimMarkStyle::line);
        EXPECT_EQ(image.sourceURL.path(), c.file);
        EXPECT_TRUE(image.edits.isIdentity());
        EXPECT_FALSE(image.profile || image.mirrorOverride || image.chartCaption);
    }
}

TEST_F(PrintJobCaptureTest, SheetOfAJobTakesThePaperFromTheTicket) {
    // The temporary stream closes the file at the end of this statement. Its text is not a real
    // ICC profile, so sheetDocument may check that the file exists but must not insist on parsing
    // it.
    std::ofstream(dir / "Paper.icc") << "profile";
    PrintTicket ticket;
    ticket.paperSize = {842, 595};
    ticket.imageableBounds = {9, 12, 820, 570};
    ticket.orientation = PrintTicket::Orientation::landscape;
    PrintJobImage row;
    row.filePath = "/s/a.tif";
    row.w = row.h = 100;

    using O = std::optional<std::string>;
    // The profile column alone decides the colour mode: missing means grey, two fixed texts name
    // their modes, and anything else is a path that must exist. The intent is read only together
    // with such a path; elsewhere, and for an unknown word, it is relative colorimetric.
    struct Case {
        O profile, intent;
        std::optional<PixelColorMode> mode;  // none: no sheet
        O path;
        VarnelRenderingIntent colorIntent;
    } cases[] = {
        {{}, "perceptual", PixelColorMode::grayGamma22, {}, VarnelRenderingIntent::relativeColorimetric},
        {"Printer Managed", {}, PixelColorMode::printerManagedRGB, {}, VarnelRenderingIntent::relativeColorimetric},
        {"No Color Management",
         {},
         PixelColorMode::unmanagedDeviceRGB,
         {},
         VarnelRenderingIntent::relativeColorimetric},
        {(dir / "Paper.icc").string(), "perceptual", PixelColorMode::appManagedRGB, (dir / "Paper.icc").string(),
         VarnelRenderingIntent::perceptual},
        {(dir / "Paper.icc").string(), "bogus", PixelColorMode::appManagedRGB, (dir / "Paper.icc").string(),
         VarnelRenderingIntent::relativeColorimetric},
        {(dir / "Gone.icc").string(), "perceptual", std::nullopt, {}, VarnelRenderingIntent::perceptual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.value_or("<none>"));
        PrintJobRecord job;
        job.profile = c.profile;
        job.intent = c.intent;
        // The job has no vendorBlob. The paper comes from the ticket passed in, so a caller may
        // supply one other than the job's own.
        auto document = PrintJobCapture::sheetDocument(job, {row, row}, ticket);
        ASSERT_EQ(document.has_value(), c.mode.has_value());
        if (!document) continue;
        const SheetLayout& layout = document->layout;
        EXPECT_EQ(layout.pixelColorMode, *c.mode);
        EXPECT_EQ(layout.colorProfilePath, c.path);
        EXPECT_EQ(layout.colorIntent, c.colorIntent);
        EXPECT_EQ(layout.paperSize, (SizeD{842, 595}));
        EXPECT_EQ(layout.imageableBounds, (RectD{9, 12, 820, 570}));
        EXPECT_EQ(layout.orientation, PaperOrientation::landscape);
        EXPECT_EQ(layout.outputMode, SheetOutputMode::positivePrint);
        EXPECT_FALSE(layout.showRegistrationMarks || layout.showProfileLabels || layout.mirrorDefault);
        // Settings that a job does not record are compared with a fresh layout instead of fixed
        // numbers, so a changed default does not break this test.
        SheetLayout defaults;
        EXPECT_EQ(layout.defaultMargins, defaults.defaultMargins);
        EXPECT_EQ(layout.use16BitOutput, defaults.use16BitOutput);
        EXPECT_EQ(document->images.size(), 2u);
        EXPECT_FALSE(document->defaultProfile);
        EXPECT_EQ(document->defaultProcessKind, ProcessKind::negative);
    }
}

// ---------------------------------------------------------------------------------
// Thumbnails

struct Decoded {
    // The band count is taken from the JPEG itself, while rgb is converted to three channels.
    // Without it a grey JPEG could not be told from a colour one.
    int width = 0, height = 0, bands = 0;
    Bitmap rgb;
    // Assumes three bytes per pixel and does no range check, so the caller keeps x and y inside
    // the picture.
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = rgb.row(y) + x * 3;
        return {p[0], p[1], p[2]};
    }
};

// FF D8 is the start marker of a JPEG. libvips decodes lazily and reads from the caller's bytes
// without copying them, so the pixels are rendered into a Bitmap before the function returns and
// jpeg need not outlive it.
Decoded decodeJPEG(const Blob& jpeg) {
    ensureImagingStarted();
    EXPECT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    vips::VImage image = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
    return {image.width(), image.height(), image.bands(), render(Image(image), BitmapFormat::RGB8)};
}

TEST(PrintJobThumbnails, JpegDataDrawsOntoOpaqueWhiteSRGB) {
    // Gray Gamma 2.2 level 64 is sRGB 62 (transicc: 61.74); 255 stays white.
    Bitmap grey{2, 1, 2, BitmapFormat::Gray8, {64, 255}};
    auto fromGrey = PrintJobCapture::jpegData(grey, 1.0);
    ASSERT_TRUE(fromGrey);
    Decoded g = decodeJPEG(*fromGrey);
    EXPECT_EQ(g.bands, 3);
    EXPECT_NEAR(g.at(0, 0)[0], 62, 3);

    // Premultiplied: transparent becomes white, half-covered red lies on white.
    Bitmap block{16, 16, 64, BitmapFormat::RGBA8Premultiplied, {}};
    // Pixels are appended row by row. Red 128 under alpha 128 is full red at half cover, since the
    // colour is already multiplied. On white it becomes 128 + 127 = 255 in red and 0 + 127 = 127
    // in green and blue. The samples at x = 2 and x = 13 stay clear of the edge at x = 8, where
    // compression blurs the two halves.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            block.data.insert(block.data.end(), {std::uint8_t(x < 8 ? 0 : 128), 0, 0, std::uint8_t(x < 8 ? 0 : 128)});
    auto fromRGBA = PrintJobCapture::jpegData(block, 0.9);
    ASSERT_TRUE(fromRGBA);
    Decoded c = decodeJPEG(*fromRGBA);
    EXPECT_EQ(c.bands, 3);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(c.at(2, 8)[ch], 255, 3);
    EXPECT_NEAR(c.at(13, 8)[0], 255, 4);
    EXPECT_NEAR(c.at(13, 8)[1], 127, 4);

    // Quality 0.8 is libjpeg quality 80.
    Bitmap rgb{4, 4, 12, BitmapFormat::RGB8, std::vector<std::uint8_t>(48, 90)};
    auto eighty = PrintJobCapture::jpegData(rgb, 0.8);
    ASSERT_TRUE(eighty);
    std::string direct = encodeJPEG(rgb, 80);
    // Equal bytes, not just similar pixels, show that 0.8 is passed on as exactly 80 with no other
    // encoder setting changed.
    EXPECT_EQ(*eighty, Blob(direct.begin(), direct.end()));

    EXPECT_FALSE(PrintJobCapture::jpegData(Bitmap{}, 0.8));
    // A 4 × 4 RGB bitmap needs 48 bytes. One byte fewer has to be refused before encoding, which
    // would otherwise read past the end of the data.
    EXPECT_FALSE(PrintJobCapture::jpegData(Bitmap{4, 4, 12, BitmapFormat::RGB8, std::vector<std::uint8_t>(47)}, 0.8));
    // NaN cannot be rounded to an integer quality, so it counts as a failed encoding.
    EXPECT_FALSE(PrintJobCapture::jpegData(rgb, std::nan("")));
}

TEST(PrintJobThumbnails, ImageThumbnailIsSmallUprightAndOnWhite) {
    palomir::testing::TempDir dir;
    // The longer side shrinks from 4000 to 192, a factor of 0.048, which takes the other side from
    // 3000 to 144.
    Image::solid(4000, 3000, {0.2, 0.4, 0.6}, PixelDepth::u8).vips().write_to_file((dir / "big.jpg").c_str());
    auto big = PrintJobCapture::imageThumbnail(URL::fileURL(dir / "big.jpg"));
    ASSERT_TRUE(big);
    Decoded b = decodeJPEG(*big);
    EXPECT_EQ(b.width, 192);
    EXPECT_EQ(b.height, 144);

    // Stored 40 × 30 with a red corner at the stored top-left; upright it is 30 × 40 with
    // the corner at the top-right. Never enlarged.
    auto turned = PrintJobCapture::imageThumbnail(URL::fileURL(kImaging / "orient6.jpg"));
    ASSERT_TRUE(turned);
    Decoded t = decodeJPEG(*turned);
    EXPECT_EQ(t.width, 30);
    EXPECT_EQ(t.height, 40);
    EXPECT_GT(t.at(28, 1)[0], 180);
    EXPECT_LT(t.at(28, 1)[1], 80);

    // Left half opaque blue, right half transparent (coloured underneath).
    auto alpha = PrintJobCapture::imageThumbnail(URL::fileURL(kImaging / "alpha_nophys.png"));
    ASSERT_TRUE(alpha);
    Decoded a = decodeJPEG(*alpha);
    EXPECT_EQ(a.bands, 3);
    EXPECT_NEAR(a.at(2, 6)[2], 200, 6);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(a.at(13, 6)[ch], 255, 6);

    EXPECT_FALSE(PrintJobCapture::imageThumbnail(URL::fileURL(dir / "missing.jpg")));
    // Only file URLs have a path to read; a web address gives nothing.
    EXPECT_FALSE(PrintJobCapture::imageThumbnail(*URL::parse("https://example.com/a.jpg")));
}

TEST_F(PrintJobCaptureTest, SheetThumbnailIs640PixelsOnTheLongerSideAbove24Dpi) {
    // Letter is 792 points long, so 640 pixels need 58.2 dpi and 612 points come to 494.5, rounded
    // to 495. A 2160-point side is 30 inches and would get 21.3 dpi; the floor raises that to 24,
    // so the result is 720 pixels wide and 333 high, longer than the usual 640.
    struct Case {
        SizeD paper;
        int width, height;
    } cases[] = {
        {{612, 792}, 495, 640},    // US Letter portrait, about 58 dpi
        {{842, 595}, 640, 452},    // A4 landscape
        {{2160, 1000}, 720, 333},  // 30 inches: the 24 dpi floor
    };
    for (const auto& c : cases) {
        SheetDocument document;
        document.layout.paperSize = c.paper;
        auto jpeg = PrintJobCapture::sheetThumbnail(document);
        ASSERT_TRUE(jpeg);
        Decoded d = decodeJPEG(*jpeg);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.bands, 3);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(d.at(c.width / 2, c.height / 2)[ch], 255, 2);  // white paper
    }
    EXPECT_DOUBLE_EQ(PrintJobCapture::sheetThumbnailDPI({612, 792}), 640 * 72 / 792.0);
    SheetDocument empty;
    // A paper side of zero has no area to render, so there is no thumbnail.
    empty.layout.paperSize = {0, 792};
    EXPECT_FALSE(PrintJobCapture::sheetThumbnail(empty));
}

TEST_F(PrintJobCaptureTest, QtrPositiveSheetsAreTonedLikeTheirSoftProof) {
    writeImage(dir / "grey.png", 60, 40);
    Image::solid(60, 40, {0.1, 0.2, 0.9}, PixelDepth::u8).vips().write_to_file((dir / "blue.png").c_str());
    TileProfile warm;
    warm.name = "Warm";
    warm.ramps = SoftProofRamps{{{96, 2, 40}, {15, 2, 40}}, {{96, 0, 0}, {15, 0, 0}}};
    // One cache is handed to each call below, so sheetThumbnail does not build a private one every
    // time. 1600 is the value of sheetThumbnailPreviewSize.
    auto cache = std::make_shared<SourceImageCache>(1600);
    // Blue minus red at the middle of the picture (the image fills the middle of the page).
    auto tint = [&](SheetOutputMode mode, PixelColorMode colour, bool withImage,
                    std::optional<TileProfile> sheetProfile, std::optional<TileProfile> imageProfile,
                    const char* file = "grey.png") {
        SheetDocument document;
        document.layout.paperSize = {300, 200};
        document.layout.outputMode = mode;
        document.layout.pixelColorMode = colour;
        document.defaultProfile = std::move(sheetProfile);
        if (withImage) {
            // The picture is 60 × 40 and the page 300 × 200, both 3:2, so it covers the page and
            // the sampled centre lies on the image and not on bare paper.
            document.images = {placed((dir / file).string(), {0, 0, 300, 200})};
            document.images[0].profile = std::move(imageProfile);
        }
        auto jpeg = PrintJobCapture::sheetThumbnail(document, cache);
        // An ASSERT returns without a value, which does not compile in a lambda that returns int.
        // The check is therefore an EXPECT followed by an explicit return.
        EXPECT_TRUE(jpeg);
        if (!jpeg) return 0;
        Decoded d = decodeJPEG(*jpeg);
        EXPECT_EQ(d.width, 640);
        // A 300 × 200 page becomes 640 × 427 pixels, so this is its centre.
        auto rgb = d.at(320, 213);
        return rgb[2] - rgb[0];
    };
    using M = SheetOutputMode;
    const auto grey = PixelColorMode::grayGamma22;
    EXPECT_LT(tint(M::qtrPositive, grey, true, warm, std::nullopt), -20);      // warm: red above blue
    EXPECT_NEAR(tint(M::qtrPositive, grey, true, std::nullopt, warm), 0, 2);   // only the sheet's profile counts
    EXPECT_NEAR(tint(M::qtrPositive, grey, false, warm, std::nullopt), 0, 2);  // no images, no ramp
    EXPECT_NEAR(tint(M::negativeFilm, grey, true, warm, warm), 0, 2);          // never toned
    EXPECT_NEAR(tint(M::positivePrint, grey, true, warm, warm), 0, 2);
    // A colour sheet keeps its colour through the premultiplied path.
    EXPECT_GT(tint(M::positivePrint, PixelColorMode::printerManagedRGB, true, std::nullopt, std::nullopt, "blue.png"),
              150);
}

// ---------------------------------------------------------------------------------
// Backfill

class PrintJobBackfillTest : public PrintJobCaptureTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so the cache reset has to be called by hand.
        PrintJobCaptureTest::SetUp();
        database = VarnelDatabase::open((dir / "store.sqlite").string());
        // Migration creates the tables, so it has to come before the first recordJob.
        VarnelStore::migrate(*database);
    }

    // The counter is raised before the name is built, so the first job is created at 1001 and
    // called "Job 1", and later jobs are newer. Rows carry no placement, so they are rebuilt from
    // their columns. Returns the new job's id.
    std::int64_t record(std::optional<Blob> vendorBlob, const std::vector<std::string>& files) {
        PrintJobRecord job;
        job.createdAt = 1000 + static_cast<double>(++jobs);
        job.sourceApp = "Palomir-Pro";
        job.jobName = "Job " + std::to_string(jobs);
        job.vendorBlob = std::move(vendorBlob);
        std::vector<PrintJobImage> rows;
        for (const auto& f : files) {
            PrintJobImage row;
            row.filePath = f;
            row.w = row.h = 100;
            rows.push_back(row);
        }
        return PrintJobStore(database).recordJob(job, rows);
    }
    // A count cannot be negative, so -1 makes a query without a result fail any comparison below.
    std::int64_t countWhere(const std::string& table, const std::string& condition) {
        return database->scalarInt64("SELECT COUNT(*) FROM " + table + " WHERE " + condition).value_or(-1);
    }
    // googletest allows one capture of standard output at a time, so capture and release are
    // paired here around a single run.
    std::string backfill(const PrintJobCapture::SheetThumbnailer& thumbnailer) {
        ::testing::internal::CaptureStdout();
        PrintJobCapture::backfillThumbnails(database, thumbnailer);
        return ::testing::internal::GetCapturedStdout();
    }

    // A member of the derived fixture is destroyed before those of the base, so this reference to
    // the database is dropped before dir goes away.
    std::shared_ptr<VarnelDatabase> database;
    int jobs = 0;
};

TEST_F(PrintJobBackfillTest, FillsWhatIsMissingSkipsWhatFailsAndSaysSoOnce) {
    const auto ticket = letter().encode();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) writeImage(dir / name, 30, 20);
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    const std::string foreign = "bplist00 keyed archive";
    const auto p = [&](const char* name) { return (dir / name).string(); };

    // The ticket of this job cannot be read, yet its image must still get a thumbnail: sheets and
    // images are filled independently.
    const auto foreignJob = record(Blob(foreign.begin(), foreign.end()), {p("a.jpg")});
    const auto first = record(ticket, {p("b.jpg"), p("missing.jpg")});
    const auto noTicket = record(std::nullopt, {p("pipe.jpg")});
    const auto second = record(ticket, {p("c.jpg"), p("d.jpg"), p("e.jpg")});

    std::vector<std::size_t> imageCounts;
    auto thumbnailer = [&](const SheetDocument& document) -> std::optional<Blob> {
        // Records how many images each sheet arrived with, and in what order. The job with the
        // missing file still arrives with two, because a rebuilt image does not need its file to
        // exist.
        imageCounts.push_back(document.images.size());
        // Four bytes that are easy to recognise; the length check in the SQL below relies on that
        // size to show that they were stored unchanged.
        return Blob{0xFF, 0xD8, 0xFF, 0xD9};
    };
    // The five images are a.jpg to e.jpg. The missing file and the FIFO fail without stopping the
    // run and are left out of the count.
    EXPECT_EQ(backfill(thumbnailer), "[JobThumbnails] backfilled 2 sheet + 5 image thumbnail(s)\n");
    EXPECT_EQ(imageCounts, (std::vector<std::size_t>{2, 3}));  // the foreign and ticketless jobs never got here
    EXPECT_EQ(countWhere("jobs", "sheet_thumbnail IS NULL"), 2);
    EXPECT_EQ(countWhere("jobs", "sheet_thumbnail IS NULL AND id IN (" + std::to_string(foreignJob) + "," +
                                     std::to_string(noTicket) + ")"),
              2);
    EXPECT_EQ(countWhere("jobs", "length(sheet_thumbnail) = 4 AND id IN (" + std::to_string(first) + "," +
                                     std::to_string(second) + ")"),
              2);
    EXPECT_EQ(countWhere("job_images", "thumbnail IS NULL"), 2);  // the missing file and the FIFO
    auto thumbnail =
        database->query("SELECT thumbnail FROM job_images WHERE file_path = ?", {SQLValue::text(p("c.jpg"))});
    ASSERT_EQ(thumbnail.size(), 1u);
    // The source is 30 pixels wide, below the limit of 192, so it keeps its size.
    EXPECT_EQ(decodeJPEG(thumbnail[0].data("thumbnail").value_or(Blob{})).width, 30);

    // Nothing left that can be made: nothing printed, nothing changed.
    EXPECT_EQ(backfill(thumbnailer), "");
    EXPECT_EQ(imageCounts.size(), 2u);

    // A thumbnailer that fails leaves the job for the next launch.
    record(ticket, {});
    EXPECT_EQ(backfill([](const SheetDocument&) { return std::optional<Blob>(); }), "");
    // The three are the job with foreign bytes, the one without a ticket and the one just added,
    // whose column must stay NULL and not hold an empty blob.
    EXPECT_EQ(countWhere("jobs", "sheet_thumbnail IS NULL"), 3);
}

TEST_F(PrintJobBackfillTest, SheetsAreRenderedFromTheirTicketsPaper) {
    PrintTicket landscape;
    landscape.paperSize = {842, 595};
    landscape.orientation = PrintTicket::Orientation::landscape;
    const auto id = record(landscape.encode(), {});
    ::testing::internal::CaptureStdout();
    // Calls the overload without a thumbnailer, so this is the real renderer; the helper above
    // always passes one, which is why the output is captured by hand.
    PrintJobCapture::backfillThumbnails(database);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[JobThumbnails] backfilled 1 sheet + 0 image thumbnail(s)\n");
    auto job = PrintJobStore(database).job(id);
    ASSERT_TRUE(job && job->sheetThumbnail);
    Decoded d = decodeJPEG(*job->sheetThumbnail);
    EXPECT_EQ(d.width, 640);
    // 595 / 842 × 640 is 452.3. Letter paper in portrait would give 495 × 640, so the size proves
    // that the ticket's paper was used.
    EXPECT_EQ(d.height, 452);
}

TEST_F(PrintJobBackfillTest, AClosedStoreIsSkippedSilently) {
    // Recorded before closing so that there is work waiting, and the thumbnailer below would
    // succeed. Silence can then come only from the closed database.
    record(letter().encode(), {});
    database->close();
    EXPECT_EQ(backfill([](const SheetDocument&) { return std::optional<Blob>(Blob{1}); }), "");
    // A null database must be accepted as well. There is nothing to compare; the check is that the
    // call returns without a crash or an exception, even with an empty thumbnailer.
    PrintJobCapture::backfillThumbnails(nullptr, {});
}

}  // namespace
}  // namespace palomir
