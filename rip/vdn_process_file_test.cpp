#include "rip/vdn_process_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/foundation/decoding_error.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using rip_test::golden;
using rip_test::jqProblems;

const FixedClock kClock(std::chrono::system_clock::time_point(std::chrono::seconds(1740837909)));

VDNProcessFile::ModelFields fullModel() {
    VDNProcessFile::ModelFields m;
    m.correctionCurveType = CorrectionCurveType::negative;
    m.correctionCurve = CorrectionCurve();
    m.correctionCurve->correctionCurveArray = std::vector<double>{0, 12.5, 50, 100};
    m.baseCorrectionCurve = std::vector<double>{0, 50, 100};
    m.baseCorrectionName = "First/run";
    m.iteration = 2;
    m.originalMeasurements = std::vector<CIELab>{{95.5, 0.5, 1.25}, {20, -0.25, 0}};
    m.rawMeasurements = std::vector<CIELab>{{95, 0, 1}};
    m.smoothedMeasurements = std::vector<CIELab>{{94, 0, 1}};
    m.targetCIELab = {{96, 0, 0}, {50, 0, 0}, {3, 0, 0}};
    m.avgWindowSize = 5;
    m.desampleFactor = 0.75;
    m.manualCurve = {0, 0.5, 1};
    m.useManualCurve = true;
    m.usePerceptualRendering = false;
    m.useSCTV = true;
    return m;
}

TEST(VDNProcessFileTest, RecordFromModel) {
    VDNProcessFile full(fullModel(), "Matte run", kClock);
    EXPECT_EQ(full.version, 2);
    EXPECT_EQ(full.createdISO8601, "2025-03-01T14:05:09Z");
    EXPECT_EQ(full.processName, "Matte run");
    EXPECT_EQ(full.sourceFileName, full.processName);
    EXPECT_EQ(full.correctionCurveType, "negative");
    EXPECT_EQ(full.baseProcessName, "First/run");
    EXPECT_FALSE(full.printer || full.paper || full.notes);
    full.printer = "Studio printer";
    full.paper = "Matte \"fine art\"";
    full.notes = "two\nlines";
    EXPECT_EQ(full.jsonData(), golden("full.vdn"));

    VDNProcessFile::ModelFields bare;  // a positive correction with nothing measured yet
    VDNProcessFile minimal(bare, "p", kClock);
    EXPECT_EQ(minimal.correctionCurveType, "positive");
    bare.correctionCurve = CorrectionCurve();  // a curve not built yet has no values
    EXPECT_FALSE(VDNProcessFile(bare, "p", kClock).correctionCurveArray);
    EXPECT_TRUE(minimal.originalMeasurements.empty());
    EXPECT_FALSE(minimal.correctionCurveArray || minimal.rawMeasurements || minimal.baseCorrectionCurve ||
                 minimal.baseProcessName || minimal.smoothedMeasurements);
    EXPECT_TRUE(minimal.manualCurve && minimal.targetCIELab && minimal.iteration);
    auto bytes = minimal.jsonData();
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\"originalMeasurements\" : []"), std::string::npos);
    EXPECT_NO_THROW(VDNProcessFile::decode(*bytes));
    EXPECT_EQ(jqProblems(*bytes), "");
}

TEST(VDNProcessFileTest, RecordFromALinearizationModel) {
    auto model = SingleChannelLinearizationModel::makeStandIn({std::vector<double>(256, 0.0)},
                                                              CorrectionCurveType::negative, nullptr);
    model->iteration = 3;
    model->baseCorrectionName = "base";
    model->targetCIELab = {{90, 0, 0}};
    model->desampleFactor = 0.5;
    model->useSCTV = true;
    VDNProcessFile f(*model, "From model");
    EXPECT_EQ(f.correctionCurveType, "negative");
    EXPECT_EQ(f.processName, "From model");
    EXPECT_EQ(f.sourceFileName, "From model");
    EXPECT_EQ(f.iteration, 3);
    EXPECT_EQ(f.baseProcessName, "base");
    EXPECT_EQ(f.targetCIELab, (std::vector<CIELab>{{90, 0, 0}}));
    EXPECT_EQ(f.desampleFactor, 0.5);
    EXPECT_TRUE(f.useSCTV);
    EXPECT_TRUE(f.createdISO8601 && f.createdISO8601->size() == 20 && f.createdISO8601->back() == 'Z');
}

TEST(VDNProcessFileTest, GoldenFilesRoundTrip) {
    for (const char* name : {"full.vdn", "minimal.vdn"}) {
        SCOPED_TRACE(name);
        const std::string bytes = golden(name);
        EXPECT_EQ(VDNProcessFile::decode(bytes).jsonData(), bytes);
        EXPECT_EQ(jqProblems(bytes), "");
    }
    VDNProcessFile minimal = VDNProcessFile::decode(golden("minimal.vdn"));
    EXPECT_FALSE(minimal.iteration || minimal.createdISO8601 || minimal.targetCIELab);
}

struct VDNCase {
    const char* label;
    std::string json;
    std::function<void(const VDNProcessFile&)> check;  // empty: decoding fails
    DecodingError::Kind errorKind = DecodingError::Kind::keyNotFound;
    std::string errorPath;
};

std::string withRequired(const std::string& extra, const std::string& useSCTV = R"("useSCTV": false)") {
    std::string base = R"({"version": 1, "correctionCurveType": "positive", "originalMeasurements": [],
        "avgWindowSize": 3, "desampleFactor": 1, "useManualCurve": false, "usePerceptualRendering": true)";
    if (!useSCTV.empty()) base += ", " + useSCTV;
    if (!extra.empty()) base += ", " + extra;
    return base + "}";
}

TEST(VDNProcessFileTest, DecodingCases) {
    const std::vector<VDNCase> cases = {
        {"required keys only", withRequired(""),
         [](const VDNProcessFile& f) {
             EXPECT_FALSE(f.iteration);
             EXPECT_TRUE(f.usePerceptualRendering);
         }},
        {"no useSCTV", withRequired("", ""), nullptr, DecodingError::Kind::keyNotFound, "useSCTV"},
        {"null useSCTV", withRequired("", R"("useSCTV": null)"), nullptr, DecodingError::Kind::valueNotFound,
         "useSCTV"},
        {"number for a flag", withRequired("", R"("useSCTV": 1)"), nullptr, DecodingError::Kind::typeMismatch,
         "useSCTV"},
        {"fraction for an integer", withRequired(R"("iteration": 1.5)"), nullptr, DecodingError::Kind::dataCorrupted,
         "iteration"},
        {"null optional is absent", withRequired(R"("iteration": null, "notes": null)"),
         [](const VDNProcessFile& f) { EXPECT_FALSE(f.iteration || f.notes); }},
        {"unknown keys go on rewrite", withRequired(R"("futureKey": {"a": 1}, "iteration": 4)"),
         [](const VDNProcessFile& f) {
             EXPECT_EQ(f.iteration, 4);
             EXPECT_EQ(f.jsonData()->find("futureKey"), std::string::npos);
         }},
        {"bad Lab in a list", withRequired(R"("targetCIELab": [{"L": 1, "a": 0, "b": "0"}])"), nullptr,
         DecodingError::Kind::typeMismatch, "targetCIELab[0].b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.check) {
            VDNProcessFile f = VDNProcessFile::decode(c.json);
            c.check(f);
            continue;
        }
        try {
            VDNProcessFile::decode(c.json);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.errorKind);
            EXPECT_EQ(e.codingPath(), c.errorPath);
        }
    }
}

TEST(VDNProcessFileTest, NonFiniteNumbersWriteNothing) {
    VDNProcessFile f(fullModel(), "x", kClock);
    f.desampleFactor = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(f.jsonData());
    VDNProcessFile g(fullModel(), "x", kClock);
    g.correctionCurveArray->push_back(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(g.jsonData());
}

}  // namespace
}  // namespace palomir
