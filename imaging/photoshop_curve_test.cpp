#include "imaging/photoshop_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/test_support/imaging_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using palomir::testing::FakeAlertService;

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
    for (int i = 0; i < 21; ++i) r.emplace_back(96 - i * 4.4, 0.5 + i * 0.1, 2.0 + i * 0.2);
    return r;
}

std::string correctionBytes(const std::vector<double>& curve) {
    return packACVWords(PhotoshopCurve_UInt16(acvType::correction, curve, true).acvWords());
}

std::string softProofBytes() { return packACVWords(PhotoshopCurve_UInt16(acvType::softproof, ramp21()).acvWords()); }

TEST(PhotoshopCurve, CorrectionAndSoftProofExports) {
    PhotoshopCurve_UInt16 identity(acvType::correction, identityCurve(), false);
    auto words = identity.acvWords();
    ASSERT_EQ(identity.compCurvePoints.size(), 16u);
    EXPECT_EQ(identity.compCurvePoints[1], (ACVPoint{19, 19}));
    EXPECT_EQ(identity.compCurvePoints[14], (ACVPoint{253, 253}));
    std::string bytes = packACVWords(words);
    ASSERT_EQ(bytes.size(), 110u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\4\0\5", 4));
    EXPECT_EQ(softProofBytes().size(), 162u);

    // A curve flat at 0 up to level 100 starts its knots where it first rises above 2.
    std::vector<double> late(256, 0.0);
    for (int v = 101; v < 256; ++v) late[v] = (v - 100) / 155.0 * 100.0;
    PhotoshopCurve_UInt16 flat(acvType::correction, late, false);
    flat.acvWords();
    EXPECT_EQ(flat.compCurvePoints[1].second, 109);

    // Values outside 0...100 % give levels within 0...255, never mirrored.
    std::vector<double> wild(256, -5.0);
    for (int v = 128; v < 256; ++v) wild[v] = 180.0;
    PhotoshopCurve_UInt16 clamped(acvType::correction, wild, false);
    clamped.acvWords();
    for (const auto& p : clamped.compCurvePoints) EXPECT_LE(p.first, 255);
    EXPECT_EQ(clamped.compCurvePoints[1], (ACVPoint{255, 145}));

    // Missing or unusable data: only the header words.
    for (auto curve : {std::vector<double>(200, 50.0), std::vector<double>(256, NAN)})
        EXPECT_EQ(PhotoshopCurve_UInt16(acvType::correction, curve, false).acvWords(),
                  (std::vector<std::uint16_t>{4, 5}));
    PhotoshopCurve_UInt16 noRamp;
    noRamp.type = acvType::softproof;
    EXPECT_EQ(noRamp.acvWords().size(), 2u);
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
    EXPECT_EQ(read.rCurvePoints[10].second, 255);
    EXPECT_EQ(read.rCurvePoints[3].second, 76);

    PhotoshopCurve_UInt16 correction(acvType::correction, smoothCurve(), true);
    auto bytes = packACVWords(correction.acvWords());
    auto parsed = PhotoshopCurve_UInt16::parse(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->compCurvePoints, correction.compCurvePoints);
    EXPECT_EQ(parsed->bCurvePoints, PhotoshopCurve_UInt16::identityPoints());
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST(PhotoshopCurve, RefusedFilesKeepTheStartingValues) {
    palomir::testing::TempDir dir;
    std::string valid = correctionBytes(smoothCurve());
    std::string badFirst = valid;
    badFirst[0] = 1;
    std::string versionOne = valid;
    versionOne[1] = 1;
    std::string threeCurves = valid;
    threeCurves[3] = 3;
    struct Case {
        std::string bytes;
        bool loaded;
    } cases[] = {
        {badFirst, false}, {versionOne, true}, {threeCurves, true}, {"", false}, {std::string("\0\4", 2), false}};
    for (const auto& c : cases) {
        FakeAlertService alerts;
        if (!c.loaded) alerts.enqueueResponse(0);
        writeFileAtomically(dir / "c.acv", c.bytes);
        PhotoshopCurve_UInt16 curve(dir / "c.acv", alerts);
        EXPECT_EQ(curve.loaded(), c.loaded);
        if (!c.loaded) {
            ASSERT_EQ(alerts.alerts().size(), 1u);
            EXPECT_EQ(alerts.alerts()[0].messageText, "Can't process curve");
            EXPECT_EQ(alerts.alerts()[0].informativeText, "not a valid acv file");
            EXPECT_EQ(alerts.alerts()[0].style, AlertStyle::informational);
            EXPECT_FALSE(curve.loadedCurve);
        }
        if (c.bytes == threeCurves) {
            EXPECT_EQ(curve.compCurvePoints, PhotoshopCurve_UInt16::identityPoints());
        }
    }
    FakeAlertService missing;
    missing.enqueueResponse(0);
    EXPECT_FALSE(PhotoshopCurve_UInt16(dir / "none.acv", missing).loaded());

    // Every cut into the four curves that are read is refused; the fifth is never needed.
    auto full = PhotoshopCurve_UInt16::parse(valid);
    ASSERT_TRUE(full);
    std::size_t needed = valid.size() - 10;
    for (std::size_t cut = 0; cut < valid.size(); ++cut)
        EXPECT_EQ(PhotoshopCurve_UInt16::parse(valid.substr(0, cut)).has_value(), cut >= needed) << cut;
}

TEST(PhotoshopCurve, FifosDevicesAndOversizedFilesAreRefusedAtOnce) {
    palomir::testing::TempDir dir;
    const auto files = palomir::testing::makeRefusedFiles(dir.path(), "acv", acvFileSizeLimit);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {files.fifo, "\u201cpipe.acv\u201d is not a regular file, so it cannot be opened."},
        {files.zero, "\u201czero.acv\u201d is not a regular file, so it cannot be opened."},
        {files.huge,
         "\u201chuge.acv\u201d is larger than 1 MiB, too large for a file of this kind, so it was not opened."},
    };
    for (const auto& [file, message] : cases) {
        FakeAlertService alerts;
        alerts.enqueueResponse(0);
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
    auto level = [&](int v, int c) { return static_cast<int>(static_cast<std::uint8_t>((*out)[v * 3 + c])); };
    for (const auto& [output, input] : correction.compCurvePoints) EXPECT_NEAR(level(input, 0), output, 1) << input;
    for (int v = 0; v < 256; ++v) EXPECT_NEAR(level(v, 0), 255.0 * std::pow(v / 255.0, 1.25), 3.0) << v;

    PhotoshopCurve_UInt16 proof(acvType::softproof, ramp21());
    writeFileAtomically(dir / "p.acv", packACVWords(proof.acvWords()));
    auto proofed = imaging_test::ffmpegWedge(dir / "wedge.png", "curves=psfile=" + (dir / "p.acv").string());
    ASSERT_TRUE(proofed);
    auto read = PhotoshopCurve_UInt16::parse(packACVWords(proof.acvWords()));
    const std::vector<ACVPoint>* channels[] = {&read->rCurvePoints, &read->gCurvePoints, &read->bCurvePoints};
    for (int c = 0; c < 3; ++c)
        for (const auto& [output, input] : *channels[c])
            EXPECT_NEAR(static_cast<std::uint8_t>((*proofed)[input * 3 + c]), output, 1) << c << " " << input;
}

}  // namespace
}  // namespace palomir
