/*
 * Checks the export of correction curves and Lab ramps as .acv documents, the reading of such
 * documents, and the refusal of unusable ones. Exports run from a PhotoshopCurve_UInt16 through
 * acvWords to packACVWords and then back through parse or the file constructor. For a correction,
 * acvWords also stores the chosen points in compCurvePoints, so it has to run before a test looks
 * at them. Expected results come from sources apart from the reader: the natural cubic spline in
 * drawnThrough, the small parser in referenceCurves, and ffmpeg applying the written files to grey
 * images.
 */
#include "imaging/photoshop_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/curves/natural_cubic_spline.h"
#include "imaging/test_support/imaging_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using palomir::testing::FakeAlertService;

// Entries are per cent at input levels 0 to 255, the form in which corrections are handed over.
std::vector<double> identityCurve() {
    std::vector<double> c;
    for (int v = 0; v < 256; ++v) c.push_back(v / 255.0 * 100.0);
    return c;
}

std::vector<double> smoothCurve() {
    std::vector<double> c;
    for (int v = 0; v < 256; ++v) c.push_back(100.0 * std::pow(v / 255.0, 1.25));
    return c;
}

std::vector<CIELab> ramp21() {
    std::vector<CIELab> r;  // paper white to darkest
    // Paper at L 96 down to 96 - 20 * 4.4 = 8, with a and b growing toward the dark end so that
    // the three colour channels get different curves.
    for (int i = 0; i < 21; ++i) r.emplace_back(96 - i * 4.4, 0.5 + i * 0.1, 2.0 + i * 0.2);
    return r;
}

std::string correctionBytes(const std::vector<double>& curve) {
    // The document is a temporary, so the points it chose are lost with it; a test that needs them
    // keeps its own object.
    return packACVWords(PhotoshopCurve_UInt16(acvType::correction, curve, true).acvWords());
}

std::string softProofBytes() { return packACVWords(PhotoshopCurve_UInt16(acvType::softproof, ramp21()).acvWords()); }

TEST(PhotoshopCurve, CorrectionAndSoftProofExports) {
    // A straight curve needs no more than its two ends.
    PhotoshopCurve_UInt16 identity(acvType::correction, identityCurve(), false);
    auto words = identity.acvWords();
    EXPECT_EQ(identity.compCurvePoints, (std::vector<ACVPoint>{{0, 0}, {255, 255}}));
    std::string bytes = packACVWords(words);
    // 27 words: version and count, then five curves of one count word and two points, 2 + 5 * 5.
    ASSERT_EQ(bytes.size(), 54u);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // The words are version 4 and five curves.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\4\0\5", 4));
    // 81 words: 2 for the header, 5 for the straight composite, three curves of 1 + 11 * 2 = 23,
    // and 5 for the fifth curve.
    EXPECT_EQ(softProofBytes().size(), 162u);

    // A curve flat at 0 up to level 100 keeps its flat stretch: a point where it starts to
    // rise, and the level just after the dark end is no longer skipped as "within 2".
    std::vector<double> late(256, 0.0);
    // Level 101 is the first above zero, at 1 / 155 or about 0.65 %, and level 255 reaches 100 %.
    for (int v = 101; v < 256; ++v) late[v] = (v - 100) / 155.0 * 100.0;
    PhotoshopCurve_UInt16 flat(acvType::correction, late, false);
    flat.acvWords();
    EXPECT_EQ(flat.compCurvePoints.front(), (ACVPoint{0, 0}));
    bool bend = false;
    // Level 102 gives 2 / 155 * 255, about 3.3, which rounds to 3, and level 103 already gives 5.
    // The output limit thus rejects a point placed beyond 102, though the input window runs to
    // 104.
    for (const auto& [output, input] : flat.compCurvePoints) bend |= input >= 96 && input <= 104 && output <= 3;
    EXPECT_TRUE(bend) << "no point where the curve leaves 0";

    // End points come from the curve itself, values rounded.
    std::vector<double> lifted(256);
    // A straight line from 10 % to 90 %, so the two ends already draw it within the tolerance and
    // no inner point is expected.
    for (int v = 0; v < 256; ++v) lifted[v] = 10.0 + v / 255.0 * 80.0;
    PhotoshopCurve_UInt16 ends(acvType::correction, lifted, false);
    ends.acvWords();
    EXPECT_EQ(ends.compCurvePoints, (std::vector<ACVPoint>{{26, 0}, {230, 255}}));  // 25.5 and 229.5 rounded

    // Values outside 0...100 % give levels within 0...255, never mirrored.
    std::vector<double> wild(256, -5.0);
    // With 256 entries each level reads its own entry and nothing is interpolated across the jump,
    // so after clamping the only outputs possible are 0 and 255.
    for (int v = 128; v < 256; ++v) wild[v] = 180.0;
    PhotoshopCurve_UInt16 clamped(acvType::correction, wild, false);
    clamped.acvWords();
    for (const auto& p : clamped.compCurvePoints) EXPECT_TRUE(p.first == 0 || p.first == 255) << p.first;
    EXPECT_EQ(clamped.compCurvePoints.front(), (ACVPoint{0, 0}));
    EXPECT_EQ(clamped.compCurvePoints.back(), (ACVPoint{255, 255}));

    // Missing or unusable data: only the header words.
    for (auto curve : {std::vector<double>(200, 50.0), std::vector<double>(256, NAN)})
        EXPECT_EQ(PhotoshopCurve_UInt16(acvType::correction, curve, false).acvWords(),
                  (std::vector<std::uint16_t>{4, 5}));
    // A soft proof without a ramp stops after version and count. The identity points of a fresh
    // object are not written in its place.
    PhotoshopCurve_UInt16 noRamp;
    noRamp.type = acvType::softproof;
    EXPECT_EQ(noRamp.acvWords().size(), 2u);
}

// Corrections of the shapes printers give: a power law, a positive's steep start (the
// correction turned over), a flat shadow's jump at the end, a toe and shoulder.
std::vector<std::pair<std::string, std::vector<double>>> correctionShapes() {
    std::vector<std::pair<std::string, std::vector<double>>> shapes;
    // Takes a plain function from 0...1 to 0...1, which the lambdas convert to because they
    // capture nothing, and samples it in per cent at each level.
    auto make = [](double (*f)(double)) {
        std::vector<double> c;
        for (int v = 0; v < 256; ++v) c.push_back(100.0 * f(v / 255.0));
        return c;
    };
    shapes.emplace_back("power", make([](double x) { return std::pow(x, 1.25); }));
    // The slope at the dark end is 3, so the points have to crowd there.
    shapes.emplace_back("steep start", make([](double x) { return 1 - std::pow(1 - x, 3.0); }));
    // Rises evenly to 87.5 % at level 253, then covers the remaining 12.5 % in two levels, about
    // 18 times as steeply. Points must be 4 levels apart and 255 is taken, so none can sit later
    // than 251, and the spline tends to overshoot beside the jump.
    shapes.emplace_back("flat shadow", make([](double x) {
                            return x < 253 / 255.0 ? 0.875 * x * 255 / 253
                                                   : 0.875 + (x - 253 / 255.0) * 255 / 2 * 0.125;
                        }));
    // The slope is 1 + 0.24 * pi * cos(2 * pi * x), at least about 0.25, so the shape rises
    // throughout. A factor much above 0.16 would make it fall in the middle.
    shapes.emplace_back("toe and shoulder",
                        make([](double x) { return x + 0.12 * std::sin(2 * 3.14159265358979 * x); }));
    return shapes;
}

// What an image editor draws through the points: the natural cubic spline, level by level.
std::vector<double> drawnThrough(const std::vector<ACVPoint>& points) {
    std::vector<std::pair<double, double>> knots;
    // Points are stored as (output, input), while the spline wants x before y, so the pair is
    // turned round.
    for (const auto& [output, input] : points) knots.emplace_back(input, output);
    NaturalCubicSpline spline(knots);
    std::vector<double> drawn;
    for (int v = 0; v < 256; ++v) drawn.push_back(spline.valueAt(v));
    return drawn;
}

TEST(PhotoshopCurve, CorrectionPointsFollowTheCurveAndRiseWithIt) {
    for (const auto& [name, curve] : correctionShapes()) {
        SCOPED_TRACE(name);
        PhotoshopCurve_UInt16 document(acvType::correction, curve, false);
        // Called for its effect on compCurvePoints; the words themselves are not needed here.
        document.acvWords();
        const auto& points = document.compCurvePoints;
        // The upper limit is the chooser's kMaxPoints; the lower one guards front() and back() and
        // the spline, which need the two ends.
        ASSERT_LE(points.size(), 16u);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front().second, 0);
        EXPECT_EQ(points.back().second, 255);
        // 2.55 takes per cent to the file's 0...255 scale.
        EXPECT_EQ(points.front().first, std::lround(curve.front() * 2.55));
        EXPECT_EQ(points.back().first, std::lround(curve.back() * 2.55));
        // The chooser keeps inputs at least 4 levels apart, also when it moves a point to cure a
        // falling stretch.
        for (std::size_t k = 1; k < points.size(); ++k) EXPECT_GE(points[k].second - points[k - 1].second, 4) << k;
        // The chooser is free only in where it puts a point: the output is always the curve's own
        // rounded value at that input, never a level shifted to improve the fit.
        for (const auto& [output, input] : points) EXPECT_EQ(output, std::lround(curve[input] * 2.55)) << input;
        const auto drawn = drawnThrough(points);
        double worst = 0;
        for (int v = 0; v < 256; ++v) {
            worst = std::max(worst, std::fabs(drawn[v] - curve[v] * 2.55));
            // Level 0 has no predecessor to compare with. The 1e-9 allows for rounding in the
            // spline, not for a visible fall.
            if (v) {
                EXPECT_GE(drawn[v], drawn[v - 1] - 1e-9) << v;
            }
        }
        // Fewer than 16 points mean the chooser stopped because the curve was close enough, within
        // 0.5 % or 1.275 levels. With all 16 used it may have run out first, so no bound is
        // claimed.
        if (points.size() < 16) {
            EXPECT_LE(worst, 0.005 * 255);
        }
        // Puts the fit reached for each shape into the test report, turned from levels back into
        // per cent.
        RecordProperty(name, std::to_string(worst / 2.55) + " % with " + std::to_string(points.size()) + " points");
    }
}

TEST(PhotoshopCurve, WrittenFilesReadBack) {
    palomir::testing::TempDir dir;
    FakeAlertService alerts;
    PhotoshopCurve_UInt16 written(acvType::softproof, ramp21());
    writeFileAtomically(dir / "s.acv", packACVWords(written.acvWords()));
    PhotoshopCurve_UInt16 read(dir / "s.acv", alerts);
    EXPECT_TRUE(read.loaded());
    EXPECT_EQ(read.nChannels, 5);
    EXPECT_EQ(read.compCurvePoints, PhotoshopCurve_UInt16::identityPoints());
    EXPECT_EQ(read.rCurvePoints.size(), 11u);
    // Knot inputs are k * 25.5 cut to whole levels: knot 10 lies at 255 and knot 3 at 76, from
    // 76.5.
    EXPECT_EQ(read.rCurvePoints[10].second, 255);
    EXPECT_EQ(read.rCurvePoints[3].second, 76);

    PhotoshopCurve_UInt16 correction(acvType::correction, smoothCurve(), true);
    // Has to come before the comparison below, since this call sets correction.compCurvePoints.
    auto bytes = packACVWords(correction.acvWords());
    auto parsed = PhotoshopCurve_UInt16::parse(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->compCurvePoints, correction.compCurvePoints);
    // A correction acts through the composite alone, so the colour curves are written straight.
    EXPECT_EQ(parsed->bCurvePoints, PhotoshopCurve_UInt16::identityPoints());
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST(PhotoshopCurve, RefusedFilesKeepTheStartingValues) {
    palomir::testing::TempDir dir;
    std::string valid = correctionBytes(smoothCurve());
    std::string badFirst = valid;
    // The high byte of the version word must be 0; the low byte, changed in the next variant, is
    // not checked.
    badFirst[0] = 1;
    std::string versionOne = valid;
    versionOne[1] = 1;
    std::string threeCurves = valid;
    // Lowers the count from five to three while the bytes of all five curves stay. The reader
    // takes composite, red and green and ignores the rest.
    threeCurves[3] = 3;
    struct Case {
        std::string bytes;
        bool loaded;
    } cases[] = {
        {badFirst, false}, {versionOne, true}, {threeCurves, true}, {"", false}, {std::string("\0\4", 2), false}};
    for (const auto& c : cases) {
        FakeAlertService alerts;
        // A response is queued just for the cases in which an alert is expected.
        if (!c.loaded) alerts.enqueueResponse(0);
        writeFileAtomically(dir / "c.acv", c.bytes);
        PhotoshopCurve_UInt16 curve(dir / "c.acv", alerts);
        EXPECT_EQ(curve.loaded(), c.loaded);
        if (!c.loaded) {
            ASSERT_EQ(alerts.alerts().size(), 1u);
            EXPECT_EQ(alerts.alerts()[0].messageText, "Can't process curve");
            EXPECT_EQ(alerts.alerts()[0].informativeText, "not a valid acv file");
            EXPECT_EQ(alerts.alerts()[0].style, AlertStyle::informational);
            // The constructor takes over a parsed document only when parsing succeeded, so even
            // the raw bytes of a refused file are not kept.
            EXPECT_FALSE(curve.loadedCurve);
        }
        if (c.bytes == threeCurves) {  // a set cut short: its composite, red and green
            EXPECT_EQ(curve.compCurvePoints, PhotoshopCurve_UInt16::parse(valid)->compCurvePoints);
            EXPECT_EQ(curve.bCurvePoints, PhotoshopCurve_UInt16::identityPoints());
        }
    }
    FakeAlertService missing;
    missing.enqueueResponse(0);
    EXPECT_FALSE(PhotoshopCurve_UInt16(dir / "none.acv", missing).loaded());

    // Every cut into the four curves that are read is refused; the fifth is never needed.
    auto full = PhotoshopCurve_UInt16::parse(valid);
    ASSERT_TRUE(full);
    // The fifth curve is straight, five words or 10 bytes, and it comes last. One byte less than
    // this cuts the last word of the fourth curve in half; a half word is not read, so that curve
    // counts as incomplete.
    std::size_t needed = valid.size() - 10;
    for (std::size_t cut = 0; cut < valid.size(); ++cut)
        EXPECT_EQ(PhotoshopCurve_UInt16::parse(valid.substr(0, cut)).has_value(), cut >= needed) << cut;
}

// An .acv as image editors write one: version, curve count, then each curve's points as
// (output, input) words, high byte first.
std::string acvFile(int version, const std::vector<std::vector<ACVPoint>>& curves) {
    // Nothing is added to the curves handed in, so documents with any count, even none, can be
    // made. The casts are needed because braces refuse narrowing from int and size_t.
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(version), static_cast<std::uint16_t>(curves.size())};
    for (const auto& curve : curves) {
        auto part = PhotoshopCurve_UInt16::curveWords(curve);
        words.insert(words.end(), part.begin(), part.end());
    }
    return packACVWords(words);
}

// A few lines of independent reading: the curve count and every curve's points, whole words.
std::vector<std::vector<ACVPoint>> referenceCurves(const std::string& bytes) {
    // Word k is bytes 2k and 2k + 1. Each goes through uint8_t first, as a signed char above 127
    // would spread its sign over the high byte. There are no bounds checks, so the bytes must be a
    // complete document.
    auto word = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * k]) << 8 |
                                          static_cast<std::uint8_t>(bytes[2 * k + 1]));
    };
    std::vector<std::vector<ACVPoint>> curves(word(1));
    std::size_t at = 2;
    for (auto& curve : curves)
        for (int n = word(at++); n > 0; --n, at += 2) curve.push_back({word(at), word(at + 1)});
    return curves;
}

TEST(PhotoshopCurve, ReadsBothVersionsAndEveryCurveCount) {
    // Output comes first: lift takes level 128 to 160, dip takes it to 100. Their different
    // middles show which curve landed in which channel.
    const std::vector<ACVPoint> lift{{0, 0}, {160, 128}, {255, 255}};
    const std::vector<ACVPoint> dip{{0, 0}, {100, 128}, {255, 255}};
    const auto identity = PhotoshopCurve_UInt16::identityPoints();
    struct Case {
        const char* what;
        std::string bytes;
        // Lists the document did not fill must still hold the identity: six curves leave
        // compCurvePoints straight, and fewer leave the CMYK lists straight.
        std::vector<ACVPoint> composite, red, blue, cmykComposite, black;
    } cases[] = {
        {"composite alone, version 4", acvFile(4, {lift}), lift, identity, identity, identity, identity},
        {"composite alone, version 1", acvFile(1, {lift}), lift, identity, identity, identity, identity},
        {"grey set", acvFile(4, {lift, identity}), lift, identity, identity, identity, identity},
        {"RGB set, version 1", acvFile(1, {lift, dip, identity, dip, identity}), lift, dip, dip, identity, identity},
        {"RGB set without its fifth", acvFile(4, {lift, dip, identity, dip}), lift, dip, dip, identity, identity},
        {"CMYK set", acvFile(4, {dip, identity, identity, identity, lift, identity}), identity, identity, identity, dip,
         lift},
        {"a longer set", acvFile(4, std::vector<std::vector<ACVPoint>>(9, lift)), lift, identity, identity, identity,
         identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto curve = PhotoshopCurve_UInt16::parse(c.bytes);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->nChannels, referenceCurves(c.bytes).size());
        EXPECT_EQ(curve->compCurvePoints, c.composite);
        EXPECT_EQ(curve->rCurvePoints, c.red);
        EXPECT_EQ(curve->bCurvePoints, c.blue);
        EXPECT_EQ(curve->cmykCompCurvePoints, c.cmykComposite);
        EXPECT_EQ(curve->kCurvePoints, c.black);
        EXPECT_EQ(curve->compositePoints(), curve->nChannels == 6 ? c.cmykComposite : c.composite);
        EXPECT_EQ(curve->holdsRGBOrGrey(), curve->nChannels <= 5);
        // Whatever the count, the composite is the first curve in the file. A CMYK set merely
        // stores it in another list, which compositePoints hides from callers.
        EXPECT_EQ(curve->compositePoints(), referenceCurves(c.bytes).front());
    }

    // ffmpeg reads the composite alone as its master curve: 128 becomes 160.
    palomir::testing::TempDir dir;
    imaging_test::writeGreyWedge(dir / "wedge.png");
    writeFileAtomically(dir / "one.acv", acvFile(4, {lift}));
    const auto out = imaging_test::ffmpegWedge(dir / "wedge.png", "curves=psfile=" + (dir / "one.acv").string());
    ASSERT_TRUE(out && out->size() == 768u) << "ffmpeg is needed";
    // Bytes 384 to 386 are the three channels of level 128.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<std::uint8_t>((*out)[128 * 3 + c]), 160, 1);

    // A file of no curves carries nothing to use and is refused.
    FakeAlertService alerts;
    alerts.enqueueResponse(0);
    // The four header bytes are enough to pass the length check, so the refusal comes from the
    // count of 0.
    writeFileAtomically(dir / "none.acv", acvFile(4, {}));
    EXPECT_FALSE(PhotoshopCurve_UInt16(dir / "none.acv", alerts).loaded());
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].informativeText, "not a valid acv file");
}

TEST(PhotoshopCurve, FifosDevicesAndOversizedFilesAreRefusedAtOnce) {
    palomir::testing::TempDir dir;
    const auto files = palomir::testing::makeRefusedFiles(dir.path(), "acv", acvFileSizeLimit);
    // These sentences come from the read error and replace the general "not a valid acv file",
    // which is kept for files that were read but could not be parsed.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {files.fifo, "\u201cpipe.acv\u201d is not a regular file, so it cannot be opened."},
        {files.zero, "\u201czero.acv\u201d is not a regular file, so it cannot be opened."},
        {files.huge,
         "\u201chuge.acv\u201d is larger than 1 MiB, too large for a file of this kind, so it was not opened."},
    };
    for (const auto& [file, message] : cases) {
        FakeAlertService alerts;
        alerts.enqueueResponse(0);
        // Opening a fifo that has no writer normally blocks, so without the refusal this test
        // would hang instead of failing.
        EXPECT_FALSE(PhotoshopCurve_UInt16(file, alerts).loaded());
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_EQ(alerts.alerts()[0].messageText, "Can't process curve");
        EXPECT_EQ(alerts.alerts()[0].informativeText, message);
    }
}

TEST(PhotoshopCurve, FfmpegAppliesOurCurves) {
    palomir::testing::TempDir dir;
    imaging_test::writeGreyWedge(dir / "wedge.png");
    PhotoshopCurve_UInt16 correction(acvType::correction, smoothCurve(), true);
    writeFileAtomically(dir / "c.acv", packACVWords(correction.acvWords()));
    auto out = imaging_test::ffmpegWedge(dir / "wedge.png", "curves=psfile=" + (dir / "c.acv").string());
    ASSERT_TRUE(out) << "ffmpeg is needed";
    ASSERT_EQ(out->size(), 768u);
    // The cast through uint8_t keeps levels above 127 positive where char is signed.
    auto level = [&](int v, int c) { return static_cast<int>(static_cast<std::uint8_t>((*out)[v * 3 + c])); };
    // At the points themselves the spline passes through the stored output, so only a level of
    // rounding is allowed.
    for (const auto& [output, input] : correction.compCurvePoints) EXPECT_NEAR(level(input, 0), output, 1) << input;
    // Between points the drawn curve may itself depart from the correction by up to 1.275 levels,
    // and ffmpeg's 8-bit rounding comes on top, hence the wider tolerance.
    for (int v = 0; v < 256; ++v) EXPECT_NEAR(level(v, 0), 255.0 * std::pow(v / 255.0, 1.25), 3.0) << v;

    // ffmpeg draws the spline the points were chosen for. At 8 bits its reading of the
    // points shifts some by a level and truncates its output, so it is compared at 16 bits.
    imaging_test::writeGreyGradient16(dir / "gradient.pgm", 256);
    for (const auto& [name, curve] : correctionShapes()) {
        PhotoshopCurve_UInt16 shape(acvType::correction, curve, false);
        writeFileAtomically(dir / "shape.acv", packACVWords(shape.acvWords()));
        const auto drawnByFfmpeg =
            imaging_test::ffmpegGradient16(dir / "gradient.pgm", "curves=psfile=" + (dir / "shape.acv").string());
        ASSERT_EQ(drawnByFfmpeg.size(), 256u) << name;
        // The comparison is with the spline through the chosen points, not with the wanted curve,
        // so the chooser's own departure does not enter and a tenth of a level is enough.
        const auto drawn = drawnThrough(shape.compCurvePoints);
        for (int v = 0; v < 256; ++v) EXPECT_NEAR(drawnByFfmpeg[v] * 255, drawn[v], 0.1) << name << " " << v;
    }

    PhotoshopCurve_UInt16 proof(acvType::softproof, ramp21());
    writeFileAtomically(dir / "p.acv", packACVWords(proof.acvWords()));
    auto proofed = imaging_test::ffmpegWedge(dir / "wedge.png", "curves=psfile=" + (dir / "p.acv").string());
    ASSERT_TRUE(proofed);
    // acvWords can be called again here, since a soft proof export changes nothing in the document
    // and gives the same words.
    auto read = PhotoshopCurve_UInt16::parse(packACVWords(proof.acvWords()));
    // The pointers lead into read, which has to outlive the loop. The composite is straight, so
    // each channel shows its own curve alone and can be checked at its 11 knots.
    const std::vector<ACVPoint>* channels[] = {&read->rCurvePoints, &read->gCurvePoints, &read->bCurvePoints};
    for (int c = 0; c < 3; ++c)
        for (const auto& [output, input] : *channels[c])
            EXPECT_NEAR(static_cast<std::uint8_t>((*proofed)[input * 3 + c]), output, 1) << c << " " << input;
}

}  // namespace
}  // namespace palomir
