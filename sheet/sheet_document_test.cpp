#include "sheet/sheet_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

PlacedImage minimalImage() {
    PlacedImage p;
    p.id = *Uuid::parse("01234567-89AB-4CDE-8F01-23456789ABCD");
    p.sourceURL = URL::fileURL("/tmp/a.tif");
    p.frame = {10, 20, 300, 200};
    return p;
}

PlacedImage fullImage() {
    PlacedImage p = minimalImage();
    p.mirrorOverride = true;
    p.rotationQuarterTurns = -1;
    p.edits = {0.1, 1.5, 0.2, -0.3, Levels{0.1, 0.9, 1.2, 0.05, 0.95}, std::vector<PointD>{{0, 0}, {0.4, 0.6}, {1, 1}}};
    TileProfile profile;
    profile.curve = {0, 10, 50.5, 100};
    profile.name = "Curve / one";
    profile.processKind = ProcessKind::positive;
    profile.ramps = SoftProofRamps{{CIELab(90, 1, 2), CIELab(10, 0.5, -1)}, {CIELab(95, 0, 0)}};
    profile.calibrationContext = "paper A";
    profile.curveDomain = CorrectionDomain::positive;
    profile.sourceURL = URL::fileURL("/curves/x y.quad");
    p.profile = profile;
    p.margins = {1, 2, 3, 4};
    p.markStyle = TrimMarkStyle::line;
    p.chartCaption = ChartCaption{"Title", "Quad", 3, "By me"};
    return p;
}

TEST(SheetDocumentJSON, PlacedImagesRoundTrip) {
    for (const PlacedImage& image : {minimalImage(), fullImage()}) {
        auto text = encodeSheetJSON(image);
        ASSERT_TRUE(text);
        auto back = decodeSheetJSON<PlacedImage>(*text);
        ASSERT_TRUE(back) << *text;
        EXPECT_EQ(*back, image) << *text;
    }
    auto minimal = *encodeSheetJSON(minimalImage());
    EXPECT_EQ(minimal.find("\"profile\""), std::string::npos);
    EXPECT_EQ(minimal.find("\"chartCaption\""), std::string::npos);
    EXPECT_EQ(minimal.find("\"mirrorOverride\""), std::string::npos);
    EXPECT_NE(minimal.find(R"("edits":{"brightness":0,"contrast":1,"highlights":0,"shadows":0})"), std::string::npos)
        << minimal;
    EXPECT_NE(minimal.find(R"("sourceURL":"file:\/\/\/tmp\/a.tif")"), std::string::npos) << minimal;
    EXPECT_NE(minimal.find(R"("frame":[[10,20],[300,200]])"), std::string::npos) << minimal;
    EXPECT_EQ(minimal.rfind("{\"id\":\"01234567-89AB-4CDE-8F01-23456789ABCD\"", 0), 0u) << minimal;
}

TEST(SheetDocumentJSON, LowerCaseUuidAndEncodedFileURL) {
    PlacedImage p = minimalImage();
    p.sourceURL = URL::fileURL("/photos/my café.tif");
    EXPECT_EQ(p.sourceURL.absoluteString(), "file:///photos/my%20caf%C3%A9.tif");
    auto text = *encodeSheetJSON(p);
    auto lower = text;
    auto at = lower.find("01234567-89AB-4CDE-8F01-23456789ABCD");
    lower.replace(at, 36, "01234567-89ab-4cde-8f01-23456789abcd");
    auto back = decodeSheetJSON<PlacedImage>(lower);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, p.id);
    EXPECT_EQ(back->sourceURL.path(), "/photos/my café.tif");
    EXPECT_NE(encodeSheetJSON(*back)->find("01234567-89AB-4CDE-8F01-23456789ABCD"), std::string::npos);
}

TEST(SheetDocumentJSON, AbsentKeysTakeTheirDefaults) {
    auto image = decodeSheetJSON<PlacedImage>(
        R"({"id":"01234567-89AB-4CDE-8F01-23456789ABCD","sourceURL":"file:///a.tif","frame":[[72,72],[288,432]],
            "edits":{"brightness":0,"contrast":1,"highlights":0,"shadows":0},"profile":null})");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rotationQuarterTurns, 0);
    EXPECT_EQ(image->margins, MarginInsets{});
    EXPECT_EQ(image->markStyle, TrimMarkStyle::none);
    EXPECT_FALSE(image->profile);
    EXPECT_EQ(image->frame, (RectD{72, 72, 288, 432}));

    const std::string required =
        R"("paperSize":[612,792],"imageableBounds":[[18,18],[576,756]],"orientation":"portrait",)"
        R"("renderMode":"negative","borderInches":0,"showRegistrationMarks":false,"showProfileLabels":false,)"
        R"("mirrorDefault":true)";
    auto layout = decodeSheetJSON<SheetLayout>("{" + required + "}");
    ASSERT_TRUE(layout);
    EXPECT_EQ(*layout, SheetLayout());
    auto eightBit =
        decodeSheetJSON<SheetLayout>("{" + required + R"(,"use16BitOutput":false,"colorProfilePath":null})");
    ASSERT_TRUE(eightBit);
    EXPECT_FALSE(eightBit->use16BitOutput);
    EXPECT_FALSE(eightBit->colorProfilePath);

    SheetDocument doc;
    doc.images = {fullImage()};
    auto docBack = decodeSheetJSON<SheetDocument>(*encodeSheetJSON(doc));
    ASSERT_TRUE(docBack);
    EXPECT_EQ(*docBack, doc);
}

TEST(SheetDocumentJSON, MalformedInputYieldsNothing) {
    const std::string good = *encodeSheetJSON(minimalImage());
    auto with = [&](const std::string& from, const std::string& to) {
        auto s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const std::string goodCaption = R"({"title":"t","quadFileName":"q","page":2.0,"attribution":"a"})";
    auto caption = decodeSheetJSON<ChartCaption>(goodCaption);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->page, 2);
    auto full = *encodeSheetJSON(fullImage());
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"markStyle dotted", with(R"("markStyle":"none")", R"("markStyle":"dotted")")},
        {"curveDomain both",
         [&] {
             auto s = full;
             auto at = s.find("\"positive\",\"sourceURL\"");
             return s.replace(at, 10, "\"both\"");
         }()},
        {"malformed uuid", with("01234567-89AB", "0123456Z-89AB")},
        {"raw space in url", with(R"(file:\/\/\/tmp\/a.tif)", "file:///tmp/a b.tif")},
        {"relative file url", with(R"(file:\/\/\/tmp\/a.tif)", "file:tmp/a.tif")},
        {"bad escape", with(R"(file:\/\/\/tmp\/a.tif)", "file:///tmp/a%2.tif")},
        {"no scheme", with(R"(file:\/\/\/tmp\/a.tif)", "/tmp/a.tif")},
        {"frame null", with(R"("frame":[[10,20],[300,200]])", R"("frame":null)")},
        {"frame string", with(R"("frame":[[10,20],[300,200]])", R"("frame":"x")")},
        {"rotation 1.5", with(R"("rotationQuarterTurns":0)", R"("rotationQuarterTurns":1.5)")},
        {"not json", "{\"id\":"},
        {"deep", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& [name, text] : bad) EXPECT_FALSE(decodeSheetJSON<PlacedImage>(text)) << name;
    EXPECT_FALSE(decodeSheetJSON<ChartCaption>(R"({"title":"t","quadFileName":"q","page":2.5,"attribution":"a"})"));
    SheetDocument doc;
    auto docText = *encodeSheetJSON(doc);
    auto at = docText.find(",\"defaultProcessKind\"");
    EXPECT_FALSE(decodeSheetJSON<SheetDocument>(docText.substr(0, at) + "}"));
    EXPECT_TRUE(decodeSheetJSON<SheetDocument>(docText));
}

TEST(SheetDocumentJSON, NonFiniteNumbersRefuseTheWrite) {
    PlacedImage p = minimalImage();
    p.frame.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeSheetJSON(p));
    EXPECT_NE(p, p);  // a NaN equals nothing, not even itself
}

TEST(SheetDocumentJSON, GoldenFixtureDecodesAndJqReadsOurOutput) {
    auto golden = readFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / "placed_image_golden.json");
    auto image = decodeSheetJSON<PlacedImage>(golden);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->id.string(), "1F0E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    EXPECT_EQ(image->sourceURL.path(), "/Users/shared/Negatives/Roll 12/frame 07.tif");
    EXPECT_EQ(image->frame, (RectD{72, 72, 288, 432}));
    EXPECT_EQ(image->mirrorOverride, false);
    EXPECT_EQ(image->rotationQuarterTurns, 3);
    EXPECT_EQ(image->edits.levels, (Levels{0.02, 0.98, 1.1, 0.01, 0.99}));
    EXPECT_EQ(image->edits.toneCurve, (std::vector<PointD>{{0, 0}, {0.5, 0.55}, {1, 1}}));
    ASSERT_TRUE(image->profile);
    EXPECT_EQ(image->profile->curve, (std::vector<double>{0, 25.5, 50, 75, 100}));
    EXPECT_EQ(image->profile->processKind, ProcessKind::positive);
    EXPECT_EQ(image->profile->ramps->target.size(), 3u);
    EXPECT_EQ(image->profile->curveDomain, CorrectionDomain::negative);
    EXPECT_EQ(image->margins, (MarginInsets{1, 2, 3, 4}));
    EXPECT_EQ(image->markStyle, TrimMarkStyle::crosshair);
    EXPECT_EQ(image->chartCaption, (ChartCaption{"Linearization chart", "PtPd", 2, "Palomir-Pro"}));

    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq not installed";
    testing::TempDir dir;
    writeFileAtomically(dir / "p.json", *encodeSheetJSON(*image));
    const std::string cmd =
        "jq -e '.frame[1][1] == 432 and .profile.ramps.measured[0].L == 95 and "
        ".sourceURL == \"file:///Users/shared/Negatives/Roll%2012/frame%2007.tif\"' " +
        (dir / "p.json").string() + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(SheetDocumentEquality, IdAndCurvePresenceMatter) {
    PlacedImage a = minimalImage(), b = minimalImage();
    EXPECT_EQ(a, b);
    b.id = Uuid::random();
    EXPECT_NE(a, b);
    ImageEdits absent, empty;
    empty.toneCurve = std::vector<PointD>{};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, ImageEdits{});
    auto fresh = a.withNewID();
    EXPECT_NE(fresh.id, a.id);
    fresh.id = a.id;
    EXPECT_EQ(fresh, a);
}

// ------------------------------------------------------------------ rules

TEST(SheetRules, PositiveAndColourTruthTable) {
    const SheetOutputMode outputs[] = {SheetOutputMode::negativeFilm, SheetOutputMode::qtrPositive,
                                       SheetOutputMode::positivePrint};
    const PixelColorMode modes[] = {PixelColorMode::grayGamma22, PixelColorMode::printerManagedRGB,
                                    PixelColorMode::appManagedRGB, PixelColorMode::unmanagedDeviceRGB};
    for (auto o : outputs)
        for (auto m : modes) {
            SheetLayout l;
            l.outputMode = o;
            l.pixelColorMode = m;
            EXPECT_EQ(l.isPositiveOutput(), o != SheetOutputMode::negativeFilm);
            EXPECT_EQ(l.rendersInColor(), o == SheetOutputMode::positivePrint && m != PixelColorMode::grayGamma22)
                << rawValue(o) << " " << rawValue(m);
        }
    SheetLayout l;
    EXPECT_EQ(l.renderPixelLoad(), 96'940'800);
    l.use16BitOutput = false;
    EXPECT_EQ(l.renderPixelLoad(), 48'470'400);
}

TEST(SheetRules, ProfileProcessAndMirror) {
    TileProfile own{{1}, "own", ProcessKind::positive, {}, "ctx-own", {}, {}};
    TileProfile def{{2}, "def", ProcessKind::negative, {}, {}, {}, {}};
    PlacedImage withProfile = minimalImage();
    withProfile.profile = own;
    PlacedImage bare = minimalImage();

    SheetDocument doc;
    doc.defaultProfile = def;
    EXPECT_EQ(doc.effectiveProfile(withProfile), own);
    EXPECT_EQ(doc.calibrationContext(withProfile), "ctx-own");
    EXPECT_TRUE(doc.isPositiveProcess(withProfile));
    EXPECT_EQ(doc.effectiveProfile(bare), def);
    EXPECT_FALSE(doc.isPositiveProcess(bare));
    EXPECT_FALSE(doc.calibrationContext(bare));
    doc.layout.outputMode = SheetOutputMode::positivePrint;
    EXPECT_EQ(doc.effectiveProfile(withProfile), def);
    EXPECT_TRUE(doc.isPositiveProcess(bare));
    doc.layout.outputMode = SheetOutputMode::negativeFilm;
    doc.defaultProfile.reset();
    EXPECT_FALSE(doc.effectiveProfile(bare));
    EXPECT_FALSE(doc.isPositiveProcess(bare));
    doc.defaultProcessKind = ProcessKind::positive;
    EXPECT_TRUE(doc.isPositiveProcess(bare));

    struct Case {
        SheetOutputMode out;
        PixelColorMode mode;
        bool def, pos;
        std::optional<bool> override;
        bool expect;
    };
    const Case cases[] = {
        {SheetOutputMode::negativeFilm, PixelColorMode::unmanagedDeviceRGB, true, true, true, false},
        {SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, false, false, true, true},
        {SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, true, false, {}, true},
        {SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, true, false, false, false},
        {SheetOutputMode::qtrPositive, PixelColorMode::grayGamma22, true, false, {}, false},
        {SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, false, true, {}, true},
    };
    for (const auto& c : cases) {
        SheetLayout l;
        l.outputMode = c.out;
        l.pixelColorMode = c.mode;
        l.mirrorDefault = c.def;
        l.mirrorPositive = c.pos;
        PlacedImage p = bare;
        p.mirrorOverride = c.override;
        EXPECT_EQ(l.shouldMirror(p), c.expect) << rawValue(c.out) << " " << rawValue(c.mode);
    }
}

TEST(SheetRules, IdentityEdits) {
    ImageEdits e;
    EXPECT_TRUE(e.isIdentity());
    e.contrast = 1.0000001;
    EXPECT_FALSE(e.isIdentity());
    e = {};
    e.toneCurve = std::vector<PointD>{};
    e.levels = Levels{};
    EXPECT_TRUE(e.isIdentity());
    e.brightness = -0.0;
    EXPECT_TRUE(e.isIdentity());
    e.levels->gamma = 1.01;
    EXPECT_FALSE(e.isIdentity());
    e = {};
    e.toneCurve = std::vector<PointD>{{0.5, 0.5}};
    EXPECT_FALSE(e.isIdentity());
}

TEST(SheetRules, ProofRampAndSampling) {
    SoftProofRamps r;
    r.measured = {CIELab(20, 5, 6), CIELab(90, 1, 2)};
    r.target = {CIELab(10), CIELab(30), CIELab(50), CIELab(70), CIELab(90)};
    auto ramp = r.proofRamp();
    ASSERT_EQ(ramp.size(), 5u);
    const double expectedL[] = {90, 70, 50, 30, 10};
    const double expectedA[] = {1, 1, 5, 5, 5};  // j = 0, 0, 1, 1, 1
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ramp[i].L, expectedL[i]);
        EXPECT_EQ(ramp[i].a, expectedA[i]) << i;
    }
    SoftProofRamps targetOnly{{}, {CIELab(10), CIELab(90)}};
    EXPECT_EQ(targetOnly.proofRamp(), targetOnly.target);
    SoftProofRamps measuredOnly{{CIELab(10), CIELab(90), CIELab(50)}, {}};
    EXPECT_EQ(measuredOnly.proofRamp(), (std::vector<CIELab>{CIELab(90), CIELab(50), CIELab(10)}));
    EXPECT_FALSE(SoftProofRamps{}.proofLab(0.5));

    const std::pair<double, double> tones[] = {{2, 90}, {1, 90}, {0.5, 50}, {0, 10}, {-1, 10}};
    for (auto [t, L] : tones) EXPECT_EQ(measuredOnly.proofLab(t)->L, L) << t;
    EXPECT_DOUBLE_EQ(measuredOnly.proofLab(0.75)->L, 70);
    SoftProofRamps one{{CIELab(40, 1, 1)}, {}};
    for (double t : {-1.0, 0.0, 0.3, 1.0}) EXPECT_EQ(one.proofLab(t), CIELab(40, 1, 1));
}

TEST(SheetRules, CaptionLinesUseLocalTime) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(mktime(&tm));
    auto lines = ChartCaption{"T", "PtPd", 2, "A"}.lines(when);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(lines, (std::vector<std::string>{"T", "PtPd.quad  |  Page 2  |  2024-03-05 14:07", "A"}));
}

TEST(SheetRules, ClearanceInsets) {
    SheetLayout layout;
    PlacedImage p = minimalImage();
    EXPECT_EQ(p.clearanceInsets(layout, 0), MarginInsets{});
    p.markStyle = TrimMarkStyle::crosshair;
    EXPECT_EQ(p.clearanceInsets(layout, 0), (MarginInsets{9, 9, 9, 9}));
    layout.showProfileLabels = true;
    p.rotationQuarterTurns = 1;
    p.margins = {0, 5, 0, 0};
    EXPECT_EQ(p.clearanceInsets(layout, 3).left, 21 + 5);
    p.markStyle = TrimMarkStyle::none;
    EXPECT_EQ(p.clearanceInsets(layout, 7).left, 14 + 7);
    p.rotationQuarterTurns = -1;  // right side
    EXPECT_EQ(p.clearanceInsets(layout, 0).right, 14);
    layout.showProfileLabels = false;
    p.margins = {0, 0, 4, 0};
    p.chartCaption = ChartCaption{};
    EXPECT_EQ(p.clearanceInsets(layout, 0).bottom, 55);
    EXPECT_EQ(p.clearanceInsets(layout, 80).bottom, 80);
}

TEST(SheetRules, TrimMarkSegments) {
    RectD r{0, 0, 100, 50};
    auto cross = segments(TrimMarkStyle::crosshair, r, 1, 0);
    ASSERT_EQ(cross.size(), 8u);
    EXPECT_EQ(cross.front(), (LineSegment{{-9, 0}, {9, 0}}));
    EXPECT_EQ(cross.back(), (LineSegment{{100, 41}, {100, 59}}));
    EXPECT_EQ(
        segments(TrimMarkStyle::line, r, 5, 3),
        (std::vector<LineSegment>{{{0, 0}, {100, 0}}, {{100, 0}, {100, 50}}, {{100, 50}, {0, 50}}, {{0, 50}, {0, 0}}}));
    EXPECT_TRUE(segments(TrimMarkStyle::none, r, 1, 0).empty());
}

TEST(SheetEnumerations, RawValuesRoundTrip) {
    EXPECT_EQ(enumFromRawValue<SheetOutputMode>("positivePrint"), SheetOutputMode::positivePrint);
    EXPECT_FALSE(enumFromRawValue<SheetOutputMode>("PositivePrint"));
    EXPECT_EQ(enumFromRawValue<VarnelRenderingIntent>("absoluteColorimetric"),
              VarnelRenderingIntent::absoluteColorimetric);
    EXPECT_EQ(rawValue(PixelColorMode::unmanagedDeviceRGB), "unmanagedDeviceRGB");
    EXPECT_FALSE(enumFromRawValue<TrimMarkStyle>(""));
}

}  // namespace
}  // namespace palomir
