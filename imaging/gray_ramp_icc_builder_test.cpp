/*
 * Tests the profile builder first on the raw bytes and then through independent readers, Little
 * CMS and the Argyll command-line tools. Small parsers pull the tag table and tag bodies out of
 * the byte vector, while ramp and rampAt supply the input and the colour to expect from it. For
 * the external tools the profile goes to a file in a temporary directory, and their text output is
 * parsed back into numbers. The last test covers the soft-proof functions: their error,
 * independence of ramp order, description and file names.
 */
#include "imaging/gray_ramp_icc_builder.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "imaging/soft_proof_icc.h"
#include "imaging/test_support/profile_readers.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are widened before shifting, since a top byte of 128 or more would otherwise shift
// into the sign bit of an int.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

struct Tag {
    std::string sig;
    std::uint32_t offset, size;
};

std::vector<Tag> tagTable(const Bytes& profile) {
    std::vector<Tag> tags;
    // The tag count sits right after the 128-byte header, and each entry takes 12 bytes:
    // signature, offset and size. Offsets count from the start of the profile.
    for (std::uint32_t i = 0, n = be32(profile, 128); i < n; ++i) {
        std::size_t at = 132 + 12 * i;
        tags.push_back({std::string(profile.begin() + at, profile.begin() + at + 4), be32(profile, at + 4),
                        be32(profile, at + 8)});
    }
    return tags;
}

Bytes tagBytes(const Bytes& profile, const Tag& tag) {
    return Bytes(profile.begin() + tag.offset, profile.begin() + tag.offset + tag.size);
}

// Dark to light with a slight warm tone.
std::vector<CIELab> ramp(int n, double lo = 8.0, double hi = 96.0) {
    std::vector<CIELab> r;
    for (int i = 0; i < n; ++i) {
        // Needs n of at least 2. With 21 entries and the default range, entry 10 is L* 52, a*
        // 0.75, b* 1.
        double t = static_cast<double>(i) / (n - 1);
        r.emplace_back(lo + t * (hi - lo), 1.5 * (1 - t), 3.0 * (1 - t) - 0.5);
    }
    return r;
}

// The reference value for a gray level, written separately from the builder's own interpolation so
// that the two check each other. It does not clamp, so t must lie in 0 to 1.
CIELab rampAt(const std::vector<CIELab>& r, double t) {
    double x = t * (r.size() - 1);
    std::size_t k = static_cast<std::size_t>(std::floor(x));
    std::size_t k1 = std::min(k + 1, r.size() - 1);
    double f = x - k;
    return CIELab(r[k].L + f * (r[k1].L - r[k].L), r[k].a + f * (r[k1].a - r[k].a), r[k].b + f * (r[k1].b - r[k].b));
}

// Returns the code that build throws. If nothing is thrown, ADD_FAILURE marks the test as failed,
// so the value returned after it cannot hide the missing error.
ICCBuildError::Code failure(const std::vector<CIELab>& r, int grid, std::optional<std::vector<double>> trc = {}) {
    try {
        GrayRampICCBuilder_TRC_LABPCS::build(r, "x", grid, trc);
    } catch (const ICCBuildError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no error";
    return ICCBuildError::invalidRamp;
}

TEST(GrayRampICC, LayoutOfTagsHeaderAndSizes) {
    // The 18 characters give a description body of 109 bytes, padded to 112, which the offsets
    // checked below depend on.
    Bytes p = GrayRampICCBuilder_TRC_LABPCS::build(ramp(21), "Eighteen chars abc", 33, std::nullopt);
    EXPECT_EQ(be32(p, 0), p.size());
    EXPECT_EQ(p.size() % 4, 0u);
    EXPECT_EQ(std::string(p.begin() + 36, p.begin() + 40), "acsp");
    EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 24), "prtrRGB Lab ");
    EXPECT_EQ(be32(p, 8), 0x02100000u);
    auto tags = tagTable(p);
    ASSERT_EQ(tags.size(), 10u);
    const char* order[] = {"desc", "cprt", "wtpt", "A2B0", "B2A0", "A2B1", "B2A1", "A2B2", "B2A2", "gamt"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tags[i].sig, order[i]);
    // 128 bytes of header, 4 of count, ten entries of 12 and 8 of padding make 260; the next body
    // follows 112 bytes later, at 372.
    EXPECT_EQ(tags[0].offset, 260u);
    EXPECT_EQ(tags[0].size, 112u);
    EXPECT_EQ(tags[1].offset, 372u);
    // 52 + 1536 + 33 * 33 * 33 * 6 + 1536 is 218746, padded to 218748.
    EXPECT_EQ(tags[3].size, 218748u);
    EXPECT_EQ(tags[4].size, 218748u);
    // The other intents share the perceptual tables' data.
    for (int i : {5, 7}) EXPECT_TRUE(tags[i].offset == tags[3].offset && tags[i].size == tags[3].size) << order[i];
    for (int i : {6, 8}) EXPECT_TRUE(tags[i].offset == tags[4].offset && tags[i].size == tags[4].size) << order[i];
    // The gamut body comes directly after B2A0, which shows that the shared entries added no
    // copies in between.
    EXPECT_EQ(tags[9].offset, tags[4].offset + tags[4].size);
    EXPECT_EQ(tags[9].offset + tags[9].size, p.size());
    // The gap between the end of the tag table and the first body must be zero.
    for (std::size_t i = 252; i < 260; ++i) EXPECT_EQ(p[i], 0) << i;
    Bytes small = GrayRampICCBuilder_TRC_LABPCS::build(ramp(16), "x", 17, std::nullopt);
    // The same sum for 17 points: 3124 + 29478 = 32602, padded to 32604.
    EXPECT_EQ(tagTable(small)[3].size, 32604u);
    // A description that is not plain ASCII becomes empty text.
    Bytes accented = GrayRampICCBuilder_TRC_LABPCS::build(ramp(16), "Baryt\xc3\xa9", 5, std::nullopt);
    // The character count lies 8 bytes into the description body; 1 means just the terminator.
    EXPECT_EQ(be32(accented, 260 + 8), 1u);
}

TEST(GrayRampICC, RefusesBadRampsGridsAndCurves) {
    // Both limits are tried from either side: 15 and 16 entries, then 4 and 5, and 33 and 34 grid
    // points.
    EXPECT_EQ(failure(ramp(15), 33), ICCBuildError::invalidRamp);
    EXPECT_EQ(failure(ramp(16), 4), ICCBuildError::invalidRamp);
    EXPECT_EQ(failure(ramp(16), 34), ICCBuildError::invalidRamp);
    EXPECT_NO_THROW(GrayRampICCBuilder_TRC_LABPCS::build(ramp(16), "x", 5, std::nullopt));
    EXPECT_NO_THROW(GrayRampICCBuilder_TRC_LABPCS::build(ramp(16), "x", 33, std::nullopt));
    // An empty curve must be refused, whereas passing no curve at all is accepted.
    EXPECT_EQ(failure(ramp(16), 9, std::vector<double>{}), ICCBuildError::invalidTRC);
    EXPECT_EQ(failure(ramp(16), 9, std::vector<double>{0.5}), ICCBuildError::invalidTRC);
    EXPECT_EQ(failure(ramp(16), 9, std::vector<double>{0, NAN, 1}), ICCBuildError::invalidTRC);
    auto withNaN = ramp(16);
    // Put into a* rather than L* to show that the other components are checked too.
    withNaN[4].a = NAN;
    EXPECT_EQ(failure(withNaN, 9), ICCBuildError::invalidRamp);
    withNaN[4] = CIELab(INFINITY, 0, 0);
    EXPECT_EQ(failure(withNaN, 9), ICCBuildError::invalidRamp);
    EXPECT_STREQ(ICCBuildError(ICCBuildError::invalidTRC).what(), "The tone curve needs at least two values.");
}

TEST(GrayRampICC, TablesWhitePointAndPlanes) {
    auto r = ramp(16);
    // A last entry of exactly L* 100 makes the top grid corner a round 0xFF00 below.
    r.back() = CIELab(100, 0, 0);
    Bytes p = GrayRampICCBuilder_TRC_LABPCS::build(r, "x", 9, std::nullopt);
    auto tags = tagTable(p);
    Bytes wtpt = tagBytes(p, tags[2]);
    // The values start after the signature and four reserved bytes. D50 in 16.16 fixed point is
    // 0.9642 * 65536 = 63190 (0xF6D6), 1.0 and 0.8249 * 65536 = 54061 (0xD32D).
    EXPECT_EQ(be32(wtpt, 8), 0x0000F6D6u);
    EXPECT_EQ(be32(wtpt, 12), 0x00010000u);
    EXPECT_EQ(be32(wtpt, 16), 0x0000D32Du);
    // A tinted paper leaves the white point at D50: the tables carry the tint already.
    auto tinted = ramp(16);
    tinted.back() = CIELab(95, 1.5, -4);
    const Bytes q = GrayRampICCBuilder_TRC_LABPCS::build(tinted, "x", 9, std::nullopt);
    const Bytes tintedWhite = tagBytes(q, tagTable(q)[2]);
    EXPECT_EQ(be32(tintedWhite, 8), 0x0000F6D6u);
    EXPECT_EQ(be32(tintedWhite, 12), 0x00010000u);
    EXPECT_EQ(be32(tintedWhite, 16), 0x0000D32Du);
    for (int t : {3, 4}) {
        Bytes lut = tagBytes(p, tags[t]);
        // Byte 10 of a lut16 body holds the number of grid points.
        int g = lut[10];
        // The output tables follow 52 bytes of header, 1536 of input tables and 6 bytes for each
        // grid node.
        std::size_t outputs = 52 + 1536 + 6 * g * g * g;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                // Without a tone curve the input and output tables are both the identity, i * 257.
                ASSERT_EQ(be16(lut, 52 + (c * 256 + i) * 2), i * 257);
                ASSERT_EQ(be16(lut, outputs + (c * 256 + i) * 2), i * 257);
            }
    }
    // Grid corners of A2B0 are the ends of the ramp in 16-bit Lab.
    Bytes a2b = tagBytes(p, tags[3]);
    // 1588 is the first grid node and 652.8 is 65280 / 100, so the darkest L* of 8 is stored as
    // 5222.
    EXPECT_EQ(be16(a2b, 1588), std::lround(r.front().L * 652.8));
    EXPECT_EQ(be16(a2b, 1588 + 6 * (9 * 9 * 9 - 1)), 0xFF00);

    // Reads the first value of each lightness plane of B2A0. Consecutive planes are g * g nodes of
    // 6 bytes apart.
    auto planes = [](const Bytes& profile) {
        auto tags = tagTable(profile);
        Bytes b2a = tagBytes(profile, tags[4]);
        int g = b2a[10];
        std::vector<int> values;
        for (int i = 0; i < g; ++i) values.push_back(be16(b2a, 1588 + static_cast<std::size_t>(i) * g * g * 6));
        return values;
    };
    // In a ramp of one lightness the builder's tiny steps span far less than the distance between
    // planes. Each plane therefore lies below or above the whole ramp and must answer with one of
    // the two ends.
    std::vector<CIELab> flat(16, CIELab(50, 0, 0));
    for (int v : planes(GrayRampICCBuilder_TRC_LABPCS::build(flat, "x", 33, std::nullopt)))
        EXPECT_TRUE(v == 0 || v == 65535) << v;
    auto clamped = ramp(16, 10, 90);
    // Three readings above 100 are clamped to it. The last plane must then resolve to entry 13,
    // the first to reach 100, and so to 13/15 of full scale instead of 65535.
    clamped[13].L = 101;
    clamped[14].L = 102;
    clamped[15].L = 103;
    auto last = planes(GrayRampICCBuilder_TRC_LABPCS::build(clamped, "x", 33, std::nullopt)).back();
    EXPECT_EQ(last, std::lround(13.0 / 15.0 * 65535));
}

// Puts a profile on disk for the command-line readers. The member order matters, since path is
// initialised from dir.
struct ProfileFile {
    palomir::testing::TempDir dir;
    std::filesystem::path path;
    explicit ProfileFile(const Bytes& bytes) : path(dir / "ramp.icc") {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a reader opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

// The 1976 colour difference, a plain Euclidean distance in Lab.
double deltaE76(const cmsCIELab& l, const CIELab& r) {
    return std::sqrt((l.L - r.L) * (l.L - r.L) + (l.a - r.a) * (l.a - r.a) + (l.b - r.b) * (l.b - r.b));
}

TEST(GrayRampICC, ArgyllAndLittleCmsReadTheProfile) {
    auto r = ramp(21);
    Bytes p = GrayRampICCBuilder_TRC_LABPCS::build(r, "Warm ramp test", 33, std::nullopt);
    ProfileFile file(p);

    // The dump proves that Argyll can parse the profile; the tag names and the size of the large
    // tables are then looked up in its text.
    ProcessResult dump = ProcessRunner{"iccdump", {"-v3", file.path.string()}}.run();
    ASSERT_EQ(dump.exitStatus, 0) << dump.standardError;
    EXPECT_NE(dump.standardOutput.find("Warm ramp test"), std::string::npos);
    for (const char* sig :
         {"'desc'", "'cprt'", "'wtpt'", "'A2B0'", "'B2A0'", "'A2B1'", "'B2A1'", "'A2B2'", "'B2A2'", "'gamt'"})
        EXPECT_NE(dump.standardOutput.find(sig), std::string::npos) << sig;
    EXPECT_NE(dump.standardOutput.find("218748"), std::string::npos);

    cmsHPROFILE profile = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
    ASSERT_TRUE(profile);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM forward =
        cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM backward =
        cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(forward && backward);
    std::string xiclluInput;
    std::vector<CIELab> expected;
    for (int k = 0; k <= 20; ++k) {
        // Steps of 12.75 make v equal to k / 20, so each level falls on one of the 21 ramp
        // entries. Most of them lie between nodes of the 33-point grid, which brings the reader's
        // interpolation into the test.
        double v = k * 12.75 / 255.0;
        double rgb[3] = {v, v, v};
        cmsCIELab out;
        cmsDoTransform(forward, rgb, &out, 1);
        expected.push_back(rampAt(r, v));
        EXPECT_LT(deltaE76(out, expected.back()), 0.5)
            << "level " << k * 12.75 << " L " << out.L << " a " << out.a << " b " << out.b;
        // The same levels are collected for xicclu, one RGB triple per line, so that both readers
        // are held to the same expected colours.
        xiclluInput += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    // Starts below any level so that L* 0 passes. Equal neighbours are allowed because lightness
    // below 8 or above 96 is outside the ramp and stays at its ends.
    int previous = -1;
    for (int L = 0; L <= 100; L += 5) {
        cmsCIELab in{static_cast<double>(L), 0, 0};
        std::uint16_t rgb[3];
        cmsDoTransform(backward, &in, rgb, 1);
        EXPECT_GE(rgb[0], previous) << "L* " << L;
        previous = rgb[0];
    }
    cmsDeleteTransform(forward);
    cmsDeleteTransform(backward);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);

    ProcessRunner xicclu{"xicclu", {"-ff", "-ip", "-pl", file.path.string()}};
    xicclu.standardInput = xiclluInput;
    ProcessResult lookup = xicclu.run();
    ASSERT_EQ(lookup.exitStatus, 0) << lookup.standardError;
    std::istringstream lines(lookup.standardOutput);
    std::string line;
    std::size_t k = 0;
    while (std::getline(lines, line)) {
        auto arrow = line.rfind("->");
        // Lines without an arrow carry no result and are skipped. The last arrow is the one used,
        // so what follows it is the final Lab value.
        if (arrow == std::string::npos) continue;
        std::istringstream values(line.substr(arrow + 2));
        cmsCIELab out;
        values >> out.L >> out.a >> out.b;
        // Guards the index below should the tool print more results than were asked for; the check
        // after the loop catches too few.
        ASSERT_LT(k, expected.size());
        EXPECT_LT(deltaE76(out, expected[k]), 0.5) << line;
        ++k;
    }
    EXPECT_EQ(k, expected.size());

    // Every intent is answered, alike by both readers; the gamut holds the ramp's lightness.
    std::vector<double> levels;
    for (int step = 0; step <= 20; ++step) levels.push_back(step / 20.0);
    imaging_test::expectReadersAgree(file.path, levels);
    ProcessRunner gamut{"icclu", {"-v0", "-fg", "-pl", file.path.string()}};
    // The ramp runs from L* 8 to 96, so 5 and 99 are outside and the three between them inside.
    // The second point is strongly coloured and still counts as inside, since only lightness
    // decides.
    gamut.standardInput = "5 0 0\n10 20 -20\n50 0 0\n94 0 0\n99 0 0\n";
    ProcessResult inGamut = gamut.run();
    ASSERT_EQ(inGamut.exitStatus, 0) << inGamut.standardError;
    std::istringstream answers(inGamut.standardOutput);
    std::vector<double> outside;
    for (double v; answers >> v;) outside.push_back(v);
    EXPECT_EQ(outside, (std::vector<double>{1, 0, 0, 0, 1})) << inGamut.standardOutput;
}

// A soft proof that simulates the paper (absolute intent) must show the paper as measured:
// the tables hold measured Lab, so the white point may not tint it a second time.
TEST(GrayRampICC, AbsoluteIntentGivesTheMeasuredPaper) {
    std::vector<CIELab> r;  // dark to light, a cool paper
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        // The lightest entry, at t = 1, is the paper: L* 95.2, a* 0.6, b* -2.05.
        r.emplace_back(12 + t * 83.2, 0.6 * t + 0.4 * (1 - t), -2.05 * t + 1.5 * (1 - t));
    }
    const ProfileFile ramp(GrayRampICCBuilder_TRC_LABPCS::build(r, "Cool paper", 33, std::nullopt));
    // The soft-proof function gets the ramp light to dark, as it accepts either order, so both
    // profiles should describe the same print.
    std::vector<CIELab> whiteFirst(r.rbegin(), r.rend());
    const ProfileFile proof(SoftProofICC::profileData(whiteFirst, SoftProofICCKind::measured, "cool.ti3"));
    const std::vector<double> levels = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (const ProfileFile* file : {&ramp, &proof}) {
        // Intent 1 is relative colorimetric and 3 is absolute. The tolerance applies to the
        // absolute one alone; the relative paper colour is merely recorded.
        for (int intent : {1, 3}) {
            const auto lcms = imaging_test::transiccLab(file->path, levels, intent);
            const auto argyll = imaging_test::iccluLab(file->path, levels, intent);
            // The counts are asserted first because the loop below indexes both results by level.
            ASSERT_EQ(lcms.size(), levels.size()) << "transicc, intent " << intent;
            ASSERT_EQ(argyll.size(), levels.size()) << "icclu, intent " << intent;
            for (std::size_t k = 0; k < levels.size(); ++k) {
                const CIELab measured = rampAt(r, levels[k]);
                for (const auto& [reader, lab] : {std::pair{"transicc", lcms[k]}, std::pair{"icclu", argyll[k]}}) {
                    const double off = std::hypot(lab.L - measured.L, lab.a - measured.a, lab.b - measured.b);
                    if (intent == 3) {
                        EXPECT_LE(off, 0.2)
                            << reader << " level " << levels[k] << ": " << lab.L << " " << lab.a << " " << lab.b;
                    }
                    if (levels[k] == 1.0)
                        RecordProperty(
                            std::string(file == &ramp ? "ramp " : "proof ") + reader +
                                (intent == 3 ? " absolute" : " relative") + " paper",
                            std::to_string(lab.L) + " " + std::to_string(lab.a) + " " + std::to_string(lab.b));
                }
            }
        }
    }
}

TEST(GrayRampICC, ToneCurveRoundTripsThroughLittleCms) {
    std::vector<double> trc;
    // The exponent lifts the midtones, 0.5 becoming about 0.574. The curve rises throughout, so
    // each level has a single inverse.
    for (int i = 0; i < 256; ++i) trc.push_back(std::pow(i / 255.0, 0.8));
    // A ramp from 0 to 100 leaves no level clipped at the dark end, which would spoil the round
    // trip.
    Bytes p = GrayRampICCBuilder_TRC_LABPCS::build(ramp(21, 0, 100), "trc", 33, trc);
    cmsHPROFILE profile = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM forward =
        cmsCreateTransform(profile, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM backward =
        cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(forward && backward);
    for (int v = 0; v <= 255; v += 5) {
        // Multiplying by 257 spreads 0 to 255 over the full 16 bits; the division below undoes it.
        std::uint16_t in[3] = {std::uint16_t(v * 257), std::uint16_t(v * 257), std::uint16_t(v * 257)};
        cmsCIELab mid;
        std::uint16_t out[3];
        cmsDoTransform(forward, in, &mid, 1);
        // The Lab result goes straight back in, so the error measured is that of both directions
        // together.
        cmsDoTransform(backward, &mid, out, 1);
        // Paper white (16-bit Lab 0xFF00) falls between the last two B2A0 planes, the last of
        // which stands for L* 100.39, so the top level comes back a little over one level low.
        EXPECT_NEAR(out[0] / 257.0, v, v == 255 ? 1.2 : 1.0) << v;
    }
    cmsDeleteTransform(forward);
    cmsDeleteTransform(backward);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
}

TEST(SoftProofICC, OrderDescriptionAndFileNames) {
    // One entry short of the minimum of 16, and none at all; the error must report the count it
    // was given.
    for (int n : {15, 0}) {
        auto sixteen = ramp(16);
        try {
            SoftProofICC::profileData(std::vector<CIELab>(sixteen.begin(), sixteen.begin() + n),
                                      SoftProofICCKind::measured, "x");
            ADD_FAILURE() << n;
        } catch (const SoftProofICCError& error) {
            EXPECT_EQ(error.count(), n);
        }
    }
    auto darkFirst = ramp(21);
    std::vector<CIELab> lightFirst(darkFirst.rbegin(), darkFirst.rend());
    Bytes measured = SoftProofICC::profileData(lightFirst, SoftProofICCKind::measured, "ramp.ti3");
    // The whole profile must be identical for either ramp order, which also requires the output to
    // be free of anything that changes between runs.
    EXPECT_EQ(measured, SoftProofICC::profileData(darkFirst, SoftProofICCKind::measured, "ramp.ti3"));
    Bytes final = SoftProofICC::profileData(darkFirst, SoftProofICCKind::final, "ramp.ti3");
    auto mt = tagTable(measured), ft = tagTable(final);
    // The text starts 12 bytes into the description body at 260. The 30 bytes taken cover its 28
    // characters and the terminator, where the next line cuts it.
    std::string desc(measured.begin() + 272, measured.begin() + 272 + 30);
    EXPECT_EQ(desc.substr(0, desc.find('\0')), "ramp.ti3 measured soft proof");
    EXPECT_NE(tagBytes(measured, mt[0]), tagBytes(final, ft[0]));
    // The two kinds differ in the description only, so the comparison starts after tag 0.
    for (std::size_t i = 1; i < mt.size(); ++i)
        EXPECT_EQ(tagBytes(measured, mt[i]), tagBytes(final, ft[i])) << mt[i].sig;

    // The extension is matched in any case while the stem keeps its own.
    EXPECT_EQ(SoftProofICC::fileName("Ramp.TI3", SoftProofICCKind::final), "Ramp-final-softproof.icc");
    // Two extensions are removed when a .csv is followed by .txt, but the next two cases lose only
    // the last one.
    EXPECT_EQ(SoftProofICC::fileName("notes.csv.txt", SoftProofICCKind::measured), "notes-measured-softproof.icc");
    EXPECT_EQ(SoftProofICC::fileName("scan.csv.icc", SoftProofICCKind::measured), "scan.csv-measured-softproof.icc");
    EXPECT_EQ(SoftProofICC::fileName("a.txt.ti3", SoftProofICCKind::measured), "a.txt-measured-softproof.icc");
    // A name that is nothing but an extension leaves an empty stem.
    EXPECT_EQ(SoftProofICC::fileName(".icc", SoftProofICCKind::final), "-final-softproof.icc");
    EXPECT_EQ(softProofICCKindFromRawValue("final"), SoftProofICCKind::final);
    // The raw value is matched with regard to case.
    EXPECT_FALSE(softProofICCKindFromRawValue("Final"));
    EXPECT_EQ(title(SoftProofICCKind::measured), "measured soft proof");
}

}  // namespace
}  // namespace palomir
