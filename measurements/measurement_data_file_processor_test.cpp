/*
 * Takes measurement files through loading and processing, and judges the outcome by the
 * processor's fields and by what the fake alerts, panels and window router recorded. Input is
 * either a fixture copied into a temporary directory, which goes through MeasurementFile::load(),
 * or lines built in memory, which go straight to the processor. Scripted alert answers are button
 * indexes, so they depend on the button order in presentChartMismatchAlert(). Recorded alerts pile
 * up within a test, which is why many cases clear them before counting.
 */
#include "measurements/measurement_data_file_processor.h"

#include <gtest/gtest.h>

#include "measurements/chart_reference.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/readers/cmxf_measurement_file.h"
#include "measurements/readers/data_tool_cie_lab_file.h"
#include "measurements/readers/density_measurement_file.h"
#include "measurements/readers/plm_measurement_file.h"
#include "measurements/readers/qtr_stepwedge_tool_measurement_file.h"
#include "measurements/readers/spyder_print_measurement_file.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "measurements/test_support/measurement_fakes.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

// Must equal the default text of presentMeasurementLoadFailure() word for word, as the test
// compares the whole string.
const char* const loadFailureText =
    "Please check the measurement data format and load data again.\n\nIf this problem continues, choose Help \u25B8 "
    "Report a Problem\u2026 to send the measurement file and a diagnostic report.";

class Processing : public testing::MeasurementTest {
protected:
    // The copy's name matters because loading treats extensions differently: one fixture can be
    // loaded as .txt and as .ti3. An existing copy is overwritten, so a name can be used again
    // within a test.
    std::shared_ptr<MeasurementFile> copyAndLoad(const std::string& name, const std::string& as) {
        auto path = dir / as;
        std::filesystem::copy_file(fixturePath(name), path, std::filesystem::copy_options::overwrite_existing);
        return MeasurementFile::load(path);
    }
    // Bypasses load(), so the lines reach the processor exactly as written, with no spaces removed
    // and no file checks made.
    static std::shared_ptr<MeasurementFile> fileOf(std::vector<std::string> lines, std::string name = "m.txt") {
        auto file = std::make_shared<MeasurementFile>();
        file->measurementData = std::move(lines);
        file->filename = std::move(name);
        return file;
    }
    palomir::testing::TempDir dir;
};

TEST_F(Processing, ChooseAndLoadUsesThePanelAndLoadsTheFile) {
    // The panel has no answer yet, which stands for a user who cancels: no file comes back, and no
    // alert may appear, since cancelling is not a failure.
    EXPECT_FALSE(MeasurementFile::chooseAndLoad());
    ASSERT_EQ(panels->openRequests.size(), 1u);
    const auto& request = panels->openRequests[0];
    EXPECT_EQ(request.title, "Choose a measurement file");
    EXPECT_TRUE(request.canChooseFiles);
    EXPECT_FALSE(request.canChooseDirectories);
    EXPECT_FALSE(request.allowsMultipleSelection);
    // Compared as a list, so the order of the extensions counts too.
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"txt", "csv", "ti3", "cmxf", "cxf", "mxf"}));
    EXPECT_TRUE(alerts->shown.empty());

    std::vector<std::filesystem::path> noted;
    setRecentDocumentNoter([&](const std::filesystem::path& p) { noted.push_back(p); });
    panels->answer = {fixturePath("cgats_ramp.txt")};
    auto file = MeasurementFile::chooseAndLoad();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename, "cgats_ramp.txt");
    // The chosen file is noted once as a recent document; the cancelled panel came before the
    // noter was set.
    EXPECT_EQ(noted, std::vector<std::filesystem::path>{fixturePath("cgats_ramp.txt")});
}

// One Argyll fixture is loaded under two names to show that .txt loses its spaces and .ti3 keeps
// them. The upper-case .CSV shows that the case of an extension does not matter.
TEST_F(Processing, LoadingKeepsOrRemovesSpacesByExtension) {
    auto txt = copyAndLoad("ramp.ti3", "ramp.txt");
    auto ti3 = copyAndLoad("ramp.ti3", "ramp.ti3");
    auto csv = copyAndLoad("data_tool.txt", "scan.CSV");
    auto cmxf = copyAndLoad("patches.cmxf", "chart.cmxf");
    ASSERT_TRUE(txt && ti3 && csv && cmxf);
    // With its spaces removed this line would run together, so an exact match proves they were
    // kept.
    EXPECT_EQ(cmxf->measurementData->front(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // CxF by its other names keeps its spaces too, and is read by the CxF reader.
    for (const char* name : {"chart.cxf", "chart.mxf", "CHART.MXF"}) {
        auto cxf = copyAndLoad("patches.cmxf", name);
        ASSERT_TRUE(cxf) << name;
        EXPECT_EQ(cxf->measurementData->front(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << name;
        MeasurementDataFileProcessor processor;
        processor.process(cxf, U::Partitioning);
        EXPECT_TRUE(std::dynamic_pointer_cast<CMXFMeasurementFile>(processor.parser)) << name;
        EXPECT_EQ(processor.rawMeasurements.value_or(std::vector<CIELab>{}).size(), 3u) << name;
    }
    // An MXF video is no text at all.
    writeFileAtomically(dir / "clip.mxf", std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01", 12));
    EXPECT_FALSE(MeasurementFile::load(dir / "clip.mxf"));
    ASSERT_EQ(alerts->shown.size(), 1u);
    // rfind with position 0 can match only at the very start, so comparing with 0 tests for a
    // prefix. The same form is used throughout these tests.
    EXPECT_EQ(alerts->shown[0].informativeText.rfind("Line 1 holds a control character (U+0006)", 0), 0u)
        << alerts->shown[0].informativeText;
    // Leaves the later part of the test without the alert that was expected above.
    alerts->shown.clear();
    // Index 2 is the third line. Even the spaces inside the quotes are gone in the .txt copy.
    EXPECT_EQ((*txt->measurementData)[2], "DESCRIPTOR\"ArgyllCalibrationTargetchartinformation3\"");
    EXPECT_EQ((*ti3->measurementData)[2], "DESCRIPTOR \"Argyll Calibration Target chart information 3\"");
    EXPECT_TRUE(csv->isCSV);
    EXPECT_FALSE(txt->isCSV);

    // The CSV mark has to travel from the loaded file into the reader that the processor makes.
    MeasurementDataFileProcessor processor;
    processor.process(csv, U::Partitioning);
    auto reader = std::dynamic_pointer_cast<DataToolCIELabFile>(processor.parser);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isCSV);
}

TEST_F(Processing, UnreadableFilesShowTheLoadFailureOnce) {
    // A missing file and an empty one each add exactly one alert, so the count goes from 1 to 2.
    EXPECT_FALSE(MeasurementFile::load(dir / "missing.txt"));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Failed to Load Measurement Data");
    EXPECT_EQ(alerts->shown[0].informativeText, loadFailureText);
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts->shown[0].style, AlertStyle::warning);

    writeFileAtomically(dir / "empty.txt", "");
    EXPECT_FALSE(MeasurementFile::load(dir / "empty.txt"));
    EXPECT_EQ(alerts->shown.size(), 2u);
}

// A FIFO, a link to /dev/zero and a file over the limit are answered at once, with what they are.
TEST_F(Processing, LoadersRefuseFifosDevicesAndOversizedFilesAtOnce) {
    // The two loaders report differently, one by an alert and the other by an exception. Each
    // entry returns the text the user would see, so the loop below can check both in the same way.
    struct Loader {
        std::string extension;
        std::function<std::string(const std::filesystem::path&)> load;  // what the user is told
    };
    const Loader loaders[] = {
        {"txt",
         [&](const std::filesystem::path& file) {
             EXPECT_FALSE(MeasurementFile::load(file));
             EXPECT_EQ(alerts->shown.back().messageText, "Failed to Load Measurement Data");
             return alerts->shown.back().informativeText;
         }},
        {"ti2",
         [](const std::filesystem::path& file) {
             try {
                 loadChartReferenceFile(file);
             } catch (const ChartReferenceFileError& error) {
                 EXPECT_EQ(error.kind(), ChartReferenceFileError::Kind::unreadable);
                 return std::string(error.what());
             }
             // Reached only when the load did not throw, which is itself the failure.
             ADD_FAILURE();
             return std::string();
         }},
    };
    for (const auto& loader : loaders) {
        // The oversized file is made from the loader's own limit, so it follows a change of that
        // limit; the 64 MiB in the expected text does not.
        const auto files = testing::makeRefusedFiles(dir.path(), loader.extension, measurementFileSizeLimit);
        const std::pair<std::filesystem::path, std::string> cases[] = {
            {files.fifo, "not a regular file"}, {files.zero, "not a regular file"}, {files.huge, "larger than 64 MiB"}};
        for (const auto& [file, reason] : cases) {
            SCOPED_TRACE(file);
            const std::string told = loader.load(file);
            EXPECT_NE(told.find(reason), std::string::npos) << told;
            // The message must name the file as well as the reason.
            EXPECT_NE(told.find(file.filename().string()), std::string::npos) << told;
        }
    }
    // Three files through the measurement loader give three alerts; the chart reference loader
    // throws and adds none.
    EXPECT_EQ(alerts->shown.size(), 3u);
    EXPECT_EQ(alerts->shown[0].informativeText, "\u201cpipe.txt\u201d is not a regular file, so it cannot be opened.");
}

TEST_F(Processing, TokensChooseTheirReaders) {
    // Each check casts the stored parser to the expected reader class. The cast gives null for
    // another class and also when there is no parser, so both fail the check.
    struct Case {
        std::string fixture, as;
        std::function<bool(const std::shared_ptr<MeasurementData>&)> isExpected;
    } cases[] = {
        {"cgats_ramp.txt", "a.txt", [](auto& r) { return bool(std::dynamic_pointer_cast<CgatsCIELab>(r)); }},
        {"lgo_row_length.txt", "a.txt", [](auto& r) { return bool(std::dynamic_pointer_cast<CgatsCIELab>(r)); }},
        {"ramp.ti3", "a.ti3", [](auto& r) { return bool(std::dynamic_pointer_cast<ArgyllCIELab>(r)); }},
        {"data_tool.txt", "a.txt", [](auto& r) { return bool(std::dynamic_pointer_cast<DataToolCIELabFile>(r)); }},
        {"spyder_print.txt", "a.txt",
         [](auto& r) { return bool(std::dynamic_pointer_cast<SpyderPrintMeasurementFile>(r)); }},
        {"misc_with_header.txt", "a.txt",
         [](auto& r) { return bool(std::dynamic_pointer_cast<SpyderPrintMeasurementFile>(r)); }},
        {"stepwedge.txt", "a.txt",
         [](auto& r) { return bool(std::dynamic_pointer_cast<QTRStepwedgeToolMeasurementFile>(r)); }},
        {"plm_measurement.txt", "a.txt",
         [](auto& r) { return bool(std::dynamic_pointer_cast<PLMMeasurementFile>(r)); }},
        {"patches.cmxf", "a.cmxf", [](auto& r) { return bool(std::dynamic_pointer_cast<CMXFMeasurementFile>(r)); }},
    };
    testing::CapturedLog log;
    for (const auto& c : cases) {
        auto file = copyAndLoad(c.fixture, c.as);
        MeasurementDataFileProcessor processor;
        // Charts with device values are checked against the usage; this one takes any.
        processor.process(file, U::TransmissiveCorrection);
        EXPECT_FALSE(processor.measurementDataLoadingError) << c.fixture;
        EXPECT_TRUE(c.isExpected(processor.parser)) << c.fixture;
        // A freshly processed file has the same readings in all three places: the parser,
        // rawMeasurements and originalMeasurements.
        EXPECT_EQ(processor.rawMeasurements, processor.parser->averagedMeasurements) << c.fixture;
        EXPECT_EQ(processor.originalMeasurements, processor.rawMeasurements) << c.fixture;
    }
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(log.count("Measurement Data Header: CGATS.17"), 1u);
    EXPECT_EQ(log.count("Measurement Data Header: CTI3"), 1u);
    EXPECT_EQ(log.countStartingWith("Measurement Data Header: <?xml"), 0u);  // CxF is known by its name
    // Processed apart from the table, under the Correction usage, and checked for its reader class
    // alone.
    MeasurementDataFileProcessor density;
    density.process(copyAndLoad("density.txt", "d.txt"), U::Correction);
    EXPECT_TRUE(std::dynamic_pointer_cast<DensityMeasurementFile>(density.parser));
}

// These first lines belong to formats the app can name but the processor cannot read. They must
// end in a sentence naming the format, not in the one for an unrecognised file.
TEST_F(Processing, TokensWithoutReadersLeaveTheErrorStateAndSayWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"BEGIN_DATA_FORMAT", "a SpyderPrint CGATS export"},
        {"Name\tL", "a ColorMunki export"},
        {"QTR-Linearize-Data", "a QuadToneRIP Linearize Data output file"},
        {"QTR-Create-ICC", "a QuadToneRIP Create ICC file"}};
    for (const auto& [first, description] : cases) {
        alerts->shown.clear();
        MeasurementDataFileProcessor processor;
        processor.process(fileOf({first, "1\t2\t3"}), U::Correction);
        EXPECT_TRUE(processor.measurementDataLoadingError) << first;
        EXPECT_FALSE(processor.parser) << first;
        // The sentence stands alone in failureReason, while the alert adds advice after it; hence
        // equality for the first and a prefix test for the second.
        const std::string sentence = std::string("This file is ") + description + ", which the app can't read.";
        EXPECT_EQ(processor.failureReason, sentence);
        EXPECT_TRUE(processor.failureReported);
        ASSERT_EQ(alerts->shown.size(), 1u) << first;
        EXPECT_EQ(alerts->shown[0].messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->shown[0].informativeText.rfind(sentence, 0), 0u) << first;
    }
    alerts->shown.clear();

    MeasurementDataFileProcessor unknown;
    // No format matches here, so the alert comes from identifying the file and not from the
    // processor's own refusal. One alert in total shows that the two do not both speak.
    unknown.process(fileOf({"Hello"}), U::Correction);
    EXPECT_TRUE(unknown.measurementDataLoadingError);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText.rfind("The first line of the file is \u201CHello\u201D", 0), 0u);

    // With no lines at all, the first line counts as empty and must not be read from the list.
    MeasurementDataFileProcessor nothing;
    nothing.process(fileOf({}), U::Correction);
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[1].informativeText.rfind("The first line of the file is an empty line", 0), 0u);
}

// Runs through all three buttons: 0 opens the other window, 1 cancels and 2 loads anyway. Only the
// last leaves readings and clears the error, because a file handed to another window is not loaded
// here as well.
TEST_F(Processing, FourChannelChartOfferedToTheMultiChannelWindow) {
    auto file = copyAndLoad("cgats_four_channels.txt", "four.txt");
    struct Case {
        int answer;
        bool error;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        alerts->shown.clear();
        router->calls.clear();
        alerts->answers = {c.answer};
        MeasurementDataFileProcessor processor;
        processor.process(file, U::Correction);
        // Exactly one alert: a user who has just cancelled is not told again that the file was not
        // loaded.
        ASSERT_EQ(alerts->shown.size(), 1u);
        const auto& alert = alerts->shown[0];
        EXPECT_EQ(alert.messageText, "Measurement File May Be for a Different Screen");
        EXPECT_EQ(alert.informativeText,
                  "This file looks like 4 channels \u00D7 21 steps, but this screen expects a single-channel neutral "
                  "linearization chart.\n\nLoading it anyway will probably produce incorrect results or fail "
                  "downstream.");
        EXPECT_EQ(alert.buttons,
                  (std::vector<std::string>{"Open in Multi-Channel Linearization", "Cancel", "Load Anyway"}));
        EXPECT_EQ(processor.measurementDataLoadingError, c.error) << c.answer;
        EXPECT_EQ(processor.rawMeasurements.has_value(), !c.error) << c.answer;
        if (c.answer == 0) {
            ASSERT_EQ(router->calls.size(), 1u);
            EXPECT_EQ(router->calls[0].first, "multi");
            // Compares pointers, so the other window must receive the very file object that was
            // loaded, not a second reading of it.
            EXPECT_EQ(router->calls[0].second, file);
        } else {
            EXPECT_TRUE(router->calls.empty());
        }
    }
    // The first two usages accept a chart whatever its layout; the third accepts it because four
    // channels suit the multi-channel window.
    for (U usage : {U::TransmissiveCorrection, U::ICCProfiling, U::v3MultiChannelLinearization}) {
        alerts->shown.clear();
        MeasurementDataFileProcessor processor;
        processor.process(file, usage);
        // No question; for ICC profiling a CGATS reader keeps no readings, which is said.
        for (const auto& alert : alerts->shown)
            EXPECT_NE(alert.messageText, "Measurement File May Be for a Different Screen") << int(usage);
    }
    // Without a router the first button opens nothing.
    setMeasurementWindowRouter(nullptr);
    // The answer still means that the file goes elsewhere, so it must not load here even though no
    // window takes it.
    alerts->answers = {0};
    MeasurementDataFileProcessor processor;
    processor.process(file, U::Correction);
    EXPECT_TRUE(processor.measurementDataLoadingError);
}

TEST_F(Processing, EncodedChartsAndLetteredRamps) {
    // The same encoded chart is tried twice: v3Encoded takes it without a question, while
    // Correction must ask and offer the window that suits it.
    auto encoded = copyAndLoad("cgats_256.txt", "e.txt");
    MeasurementDataFileProcessor accepted;
    accepted.process(encoded, U::v3Encoded);
    EXPECT_FALSE(accepted.measurementDataLoadingError);
    EXPECT_TRUE(alerts->shown.empty());

    // Button 1 is Cancel in the three-button question.
    alerts->answers = {1};
    MeasurementDataFileProcessor offered;
    offered.process(encoded, U::Correction);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].buttons[0], "Open in Advanced Toner Profile Creation");

    // A tab-separated Lab file is never questioned, whatever it holds.
    alerts->shown.clear();
    // Builds 84 rows in four runs that fall by 2, 3, 4 and 5 per step, under a usage meant for a
    // single channel. The missing question is therefore down to the format and not to a harmless
    // chart.
    std::vector<std::string> lines = {"GRAY\tL\ta\tb"};
    for (int ch = 0; ch < 4; ++ch)
        for (int s = 0; s < 21; ++s) lines.push_back("0\t" + std::to_string(95 - s * (2 + ch)) + "\t0\t0");
    MeasurementDataFileProcessor dataTool;
    dataTool.process(fileOf(lines), U::Correction);
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_FALSE(dataTool.measurementDataLoadingError);

    // Lettered rows that each run a lightness ramp: the two-button question.
    std::vector<std::string> rows = {"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B",
                                     "NUMBER_OF_SETS\t20", "BEGIN_DATA"};
    // Makes A1 to D5, each row falling from 80 to 40, which gives the 20 sets declared above. The
    // columns hold names and Lab values but no device values, so the check has to go by the rows.
    for (char row : {'A', 'B', 'C', 'D'})
        for (int col = 1; col <= 5; ++col)
            rows.push_back(std::string(1, row) + std::to_string(col) + "\t" + std::to_string(90 - col * 10) + "\t0\t0");
    rows.push_back("END_DATA");
    // Here 0 is Cancel, since this question has no button for another window.
    alerts->answers = {0};
    MeasurementDataFileProcessor ramps;
    ramps.process(fileOf(rows), U::Correction);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Cancel", "Load Anyway"}));
    EXPECT_NE(alerts->shown[0].informativeText.find("an ink separation (multiple inks per step)"), std::string::npos);
    EXPECT_TRUE(ramps.measurementDataLoadingError);
}

TEST_F(Processing, ReferenceSelectionFollowUps) {
    // 42 readings, two passes, scrambled so no arrangement convinces.
    std::vector<std::string> rows = {"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B",
                                     "NUMBER_OF_SETS\t42", "BEGIN_DATA"};
    // 8 and 21 share no factor, so each run of 21 rows visits every step once, out of order. Row 1
    // is step 8 with lightness 90 - 24 + 1 = 67, and row 22 is step 8 again with the same
    // lightness, as 21 is a multiple of 3.
    for (int i = 0; i < 42; ++i) {
        int step = (i * 8) % 21;
        rows.push_back("P-" + std::to_string(step) + "\t" + std::to_string(90 - step * 3 + (i % 3)) + "\t0\t0");
    }
    rows.push_back("END_DATA");
    MeasurementDataFileProcessor processor;
    processor.process(fileOf(rows), U::Correction);
    // Needing a reference is not an error: the file is accepted, and the patches wait in
    // pendingLocatedSamples.
    ASSERT_FALSE(processor.measurementDataLoadingError);
    EXPECT_TRUE(processor.requiresReferenceSelection);
    ASSERT_TRUE(processor.parser->pendingLocatedSamples);

    std::map<std::string, int64_t> reference;
    // Gives each of the 21 names its own device value, from 255 for P-0 down to 15 for P-20. The
    // two readings of a step share a value, so 42 patches become 21 readings.
    for (int s = 0; s < 21; ++s) reference["P-" + std::to_string(s)] = 255 - s * 12;
    processor.applyChartReference(reference);
    EXPECT_FALSE(processor.requiresReferenceSelection);
    ASSERT_EQ(processor.rawMeasurements->size(), 21u);
    EXPECT_EQ(processor.rawMeasurements, processor.originalMeasurements);

    // Each follow-up gets its own processor, because applying one overwrites the readings and the
    // flag.
    MeasurementDataFileProcessor empty;
    empty.process(fileOf(rows), U::Correction);
    empty.applyChartReference({});
    // An empty reference matches no patch. The optional still holds a list, now empty, and the
    // selection counts as made.
    EXPECT_TRUE(empty.rawMeasurements->empty());
    EXPECT_FALSE(empty.requiresReferenceSelection);

    MeasurementDataFileProcessor grouped;
    grouped.process(fileOf(rows), U::Correction);
    grouped.groupByLightness();
    // Lightness alone also brings the 42 patches down to 21 steps.
    EXPECT_EQ(grouped.rawMeasurements->size(), 21u);
    EXPECT_FALSE(grouped.requiresReferenceSelection);
}

// Follows a refusal that the reader itself makes: its sentence must reach failureReason unchanged,
// with neither parser nor readings stored.
TEST_F(Processing, ARefusedFileEndsInOneAlertNamingTheLine) {
    auto file = copyAndLoad("data_tool_unreadable.txt", "u.txt");
    MeasurementDataFileProcessor processor;
    processor.process(file, U::Partitioning);
    EXPECT_TRUE(processor.measurementDataLoadingError);
    EXPECT_FALSE(processor.parser);
    EXPECT_FALSE(processor.rawMeasurements);
    // The line is counted from 1, and the sentence quotes the text found and the column it was
    // found in.
    const std::string sentence = "Line 3 has \u201Cword\u201D where L* should be, which is not a number.";
    EXPECT_EQ(processor.failureReason, sentence);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Failed to Load Measurement Data");
    EXPECT_EQ(alerts->shown[0].informativeText, measurementRefusalText(sentence));

    // A caller that reports in its own words is told the same and nothing is shown.
    alerts->shown.clear();
    // failureReported stays false to tell the caller that the user has not heard yet, while the
    // reason is the same as in the reporting case.
    MeasurementDataFileProcessor quiet;
    quiet.reportsFailures = false;
    quiet.process(file, U::Partitioning);
    EXPECT_EQ(quiet.failureReason, sentence);
    EXPECT_FALSE(quiet.failureReported);
    // Reusing this processor works because the first file was refused, so it is still in its
    // starting error state. The unrecognised format must stay silent as well.
    quiet.process(fileOf({"Hello"}), U::Partitioning);
    EXPECT_EQ(quiet.failureReason,
              "The first line of the file is \u201CHello\u201D, which is not the start of any measurement format the "
              "app reads.");
    EXPECT_TRUE(alerts->shown.empty());
}

// A broken file may be stopped by the loader or later by the processor. The user must not notice
// the difference: either way there is one alert, with the same title and the same text built from
// the sentence.
TEST_F(Processing, EveryBrokenFileIsRefusedWithItsOwnSentenceAndNothingRead) {
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        alerts->shown.clear();
        writeFileAtomically(dir / broken.name, broken.bytes);
        // Stays empty when the loader stops the file, as there is then no processor to ask and the
        // alert alone is checked.
        std::optional<std::string> told;
        if (auto file = MeasurementFile::load(dir / broken.name)) {
            MeasurementDataFileProcessor processor;
            processor.process(file, U::Correction);
            EXPECT_TRUE(processor.measurementDataLoadingError);
            EXPECT_FALSE(processor.parser);
            EXPECT_FALSE(processor.rawMeasurements);
            told = processor.failureReason;
        }
        // One alert, not two: neither stage may repeat what the other has already reported.
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->shown[0].informativeText, measurementRefusalText(broken.sentence));
        if (told) {
            EXPECT_EQ(*told, broken.sentence);
        }
    }
}

}  // namespace
}  // namespace palomir
