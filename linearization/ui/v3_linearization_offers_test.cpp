/*
 * Drives the linearization window through its questions about calibration targets and about
 * readings without device values. Answers for alerts and file panels are queued first, then a load
 * or a menu action runs, and the recorded alerts, the model and the widgets are compared with what
 * is expected. Queued answers are used up in order, so they must be scripted before the call that
 * asks. The tests share one fixture, which makes its measurement files in a temporary folder,
 * partly with Argyll's tools; a second fixture derived from it writes small files by hand, so its
 * tests need no tools.
 */
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <map>
#include <sstream>

#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "measurements/chart_reference.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "targets/built_in_calibration_target_service.h"
#include "targets/test_support/calibration_target_fakeread.h"
#include "targets/varnel_dn_target_grouping.h"

namespace palomir::testing {
namespace {

// Registered while statics are initialised, before any test runs. GoogleTest takes ownership of
// the object, and the variable exists only to make the call happen.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppHostEnvironment);

// Tests that call the Argyll tools ask this first and skip themselves when either program is
// absent from its fixed path.
bool haveArgyll() { return std::filesystem::exists("/usr/bin/fakeread") && std::filesystem::exists("/usr/bin/targen"); }

// Adds a registered calibration target service and helpers that produce measurement files to the
// plain window fixture. Files written through the helpers are given to the window just as a loaded
// measurement would be.
class LinearizationOffersTest : public LinearizationWindowTest {
protected:
    void SetUp() override {
        LinearizationWindowTest::SetUp();
        registerCalibrationTargetService();
    }
    void TearDown() override {
        LinearizationWindowTest::TearDown();
        // The current service is shared state that outlives a test, so it is cleared to keep one
        // test from leaking into the next.
        CalibrationTargetService::setCurrent(nullptr);
    }
    // The simulated reading has numbered samples and is matched by reading order. Renaming the
    // first SAMPLE_ID heading, 9 characters long, to SAMPLE_NAME makes the same rows match by grid
    // name instead. The heading must be present, since replace throws when the position is npos.
    std::shared_ptr<MeasurementFile> targetReading(bool gridNames) {
        std::string ti3 = fakereadCalibrationTarget(tmp);
        if (gridNames) ti3.replace(ti3.find("SAMPLE_ID"), 9, "SAMPLE_NAME");
        return MeasurementFile::load(write("target.ti3", ti3));
    }
    void run(const std::string& tool, std::vector<std::string> arguments) {
        testing::runTool(tmp.path(), tool, std::move(arguments));
    }
    // A 21-patch sheet measured twice, with patch names and Lab only: "sheet.ti3"; its
    // reference is tmp/loc.ti2.
    std::shared_ptr<MeasurementFile> namesAndLabOnly() {
        // The chart consists of 21 gray steps, the other kinds of patches being set to zero. The
        // three tools run in this order because each reads the file that the one before it wrote
        // under the base name "loc".
        run("targen", {"-v0", "-d2", "-g21", "-e0", "-B0", "-s0", "-f0", "loc"});
        // The fixed random start gives the patches the same places on the sheet in every run.
        run("printtarg", {"-v0", "-iSS", "-pA4", "-R7", "loc"});
        run("fakeread", {"-l", "-A", "12,0,0", "-0", "1.6", "-1", "1.6", "-2", "1.6",
                         "/usr/share/color/argyll/ref/sRGB.icm", "loc"});
        ArgyllCIELab measured(MeasurementText::lines(readFile(tmp.path() / "loc.ti3"), false),
                              MeasurementDataUsage::Correction);
        measured.parse();
        // These averages were grouped by the real device values. They are the answer the window
        // must reach once the reference gives those values back to a sheet that lost them.
        expectedByDevice = measured.averagedMeasurements;
        auto ti2Rows = ArgyllCIELab::tokenRows(MeasurementText::lines(readFile(tmp.path() / "loc.ti2"), false));
        std::map<int64_t, std::string> nameById;
        // Keeps just the data rows: at least three tokens, a first token that starts with a digit
        // and a quoted second one. Headings and keywords fail this test, so stoll sees only
        // numbers.
        for (const auto& row : ti2Rows)
            if (row.size() > 2 && !row[1].empty() && row[1].front() == '"' && std::isdigit((unsigned char)row[0][0]))
                nameById[std::stoll(row[0])] = row[1];
        std::map<std::string, std::string> labByName;
        // Joins the two files by sample number. Columns 4 to 6 hold Lab, after the number and
        // three device values, and at() throws if a measured sample has no name.
        for (const auto& row : measured.dataSets)
            labByName[nameById.at(std::stoll(std::string(row[0])))] =
                std::string(row[4]) + " " + std::string(row[5]) + " " + std::string(row[6]);
        std::ostringstream out;
        out << "CTI3\n\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
            << "NUMBER_OF_SETS 42\nBEGIN_DATA\n";
        // The second pass repeats the names and readings under new numbers: patch A1 is sample 1
        // and then sample 22. That makes 42 rows for 21 names, as the header declares.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 1; i <= 21; ++i) {
                // The quotes belong to the name, because the map keys were taken from the file
                // with their quotes on. A chart whose patches were not named A1 to A21 would make
                // at() throw.
                const std::string name = "\"A" + std::to_string(i) + "\"";
                out << pass * 21 + i << " " << name << " " << labByName.at(name) << "\n";
            }
        out << "END_DATA\n";
        return MeasurementFile::load(write("sheet.ti3", out.str()));
    }
    const Alert& lastAlert() const { return alerts->alerts().back(); }

    palomir::testing::TempDir tmp;
    std::vector<CIELab> expectedByDevice;
};

// Takes the same target through both answers: declined, it becomes an ordinary chart model, and
// accepted, it becomes a target model with a report. The two files differ in how patches are
// matched, so both wordings of the offer are covered.
TEST_F(LinearizationOffersTest, CalibrationTargetOfferAndReading) {
    if (!haveArgyll()) GTEST_SKIP() << "Argyll is not installed";
    auto byOrder = targetReading(false);
    // The reading-order variant, declined: the ordinary load follows.
    alerts->enqueueButton("Read as an Ordinary Chart");
    window->takeMeasurementFile(byOrder);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_NE(alerts->alerts()[0].informativeText.find("matched to the printed sheet by reading order."),
              std::string::npos);
    ASSERT_TRUE(window->model);
    EXPECT_FALSE(window->model->calibrationTargetRamps);
    // The usage on the parser tells which path the load took, independently of the missing ramps.
    EXPECT_EQ(window->model->measurementProcessor->parser->usage, MeasurementDataUsage::Correction);

    auto named = targetReading(true);
    // Planted on the old model to show what a target reading keeps. The input values must carry
    // over, while the base curve, the iteration and the curve menu must go back to their starting
    // state.
    window->model->inputQuadValues = identityQuad(2);
    window->model->baseCorrectionCurve = std::vector<double>{0, 100};
    window->model->iteration = 3;
    window->curveTypeSelectionMenu->setCurrentIndex(2);
    // Two answers, since accepting the offer leads straight to the report: the first is for the
    // offer and the second for the report.
    alerts->enqueueButton("Read as Calibration Target");
    alerts->enqueueButton("Copy Report");
    window->takeMeasurementFile(named);
    // Index 0 is still the offer declined above, so the second offer is at 1 and the report comes
    // after it.
    const Alert& offer = alerts->alerts()[1];
    EXPECT_EQ(offer.messageText, "This looks like a PLM calibration target");
    EXPECT_EQ(offer.style, AlertStyle::informational);
    EXPECT_EQ(offer.informativeText,
              "The file has 324 patches, matched to the printed sheet by their grid names.\n\nRead as a calibration "
              "target, they are reduced to an 86-step ramp, with the border scale and top ramp kept as checks. Read "
              "as an ordinary chart, they are treated as 324 separate steps, which for this target gives a wrong "
              "curve.");
    ASSERT_TRUE(window->model->calibrationTargetRamps);
    EXPECT_EQ(window->model->measurementProcessor->parser->usage, MeasurementDataUsage::VarnelDN86x3);
    EXPECT_EQ(window->model->inputQuadValues, identityQuad(2));
    EXPECT_FALSE(window->model->baseCorrectionCurve);
    EXPECT_EQ(window->model->iteration, 1);
    EXPECT_EQ(window->curveTypeSelectionMenu->currentIndex(), 0);
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "target.ti3");
    const auto& ramps = *window->model->calibrationTargetRamps;
    // The number of warnings depends on the simulated reading, so the expected title is worked out
    // from it instead of being fixed.
    const std::size_t w = ramps.centre.quality.warnings.size();
    const Alert& report = lastAlert();
    EXPECT_EQ(report.messageText, w == 0   ? "Calibration target read: 86 steps"
                                  : w == 1 ? "Calibration target read, with 1 thing to check"
                                           : "Calibration target read, with " + std::to_string(w) + " things to check");
    EXPECT_EQ(report.informativeText, ramps.readBackReport());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ramps.readBackReport());
    settle();
}

// Each broken file goes through the explicit command, where failures are reported. The loop checks
// that the refusal appears exactly once and that the window keeps the ramp loaded at the start.
TEST_F(LinearizationOffersTest, EveryBrokenFileReadAsACalibrationTargetEndsInOneAlert) {
    loadRamp();
    for (const auto& broken : brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        const auto path = write(broken.name, broken.bytes);
        // Alerts pile up across the loop, so each round is measured against the count at its own
        // start.
        const size_t before = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        panels->enqueueOpenResponse({path});
        window->openCalibrationTargetMeasurements();
        // Lets queued work finish before counting, so that a late alert would be noticed.
        settle();
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(lastAlert().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(lastAlert().informativeText, measurementRefusalText(broken.sentence));
        // The ramp loaded before is still the one shown.
        EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "ramp.txt");
        EXPECT_EQ(window->measurementTable->rowCount(), 21);
    }
}

// Calls the report directly with ramps made by hand, because a real reading cannot be told how
// many warnings to give. Counts of 0, 1 and 2 cover the plain title, the singular and the plural.
TEST_F(LinearizationOffersTest, ReportTitlesCountTheWarnings) {
    VarnelDNTargetRamps ramps;
    // Only the number of entries matters here: it supplies the 86 in the title without warnings.
    ramps.centre.lab.assign(86, CIELab{50, 0, 0});
    for (auto [count, title] :
         std::vector<std::pair<int, std::string>>{{0, "Calibration target read: 86 steps"},
                                                  {1, "Calibration target read, with 1 thing to check"},
                                                  {2, "Calibration target read, with 2 things to check"}}) {
        ramps.centre.quality.warnings.assign(static_cast<std::size_t>(count), "check");
        alerts->enqueueButton("OK");
        window->showCalibrationTargetReport(ramps);
        EXPECT_EQ(lastAlert().messageText, title);
        EXPECT_EQ(lastAlert().style, count ? AlertStyle::warning : AlertStyle::informational);
        EXPECT_EQ(lastAlert().buttons, (std::vector<std::string>{"OK", "Copy Report"}));
    }
}

// Separates two failures: a format with no decoder for the target, and a readable file whose
// patches do not match the sheet. Both are reported when the user asked for the reading, while an
// ordinary load stays quiet.
TEST_F(LinearizationOffersTest, AskedForReadingsThatAreNoTargetSayWhy) {
    // A density file records no patch positions.
    const auto density =
        write("density.txt", readFile(std::filesystem::path(PALOMIR_SOURCE_DIR) / "measurements/testdata/density.txt"));
    panels->enqueueOpenResponse({density});
    alerts->enqueueResponse(0);
    window->openCalibrationTargetMeasurements();
    EXPECT_EQ(lastAlert().messageText, "This kind of file cannot be read as a calibration target");

    // An ordinary CGATS ramp: no offer during a load, and a grouping error when asked.
    const auto ramp = write(
        "cgats_ramp.txt", readFile(std::filesystem::path(PALOMIR_SOURCE_DIR) / "measurements/testdata/cgats_ramp.txt"));
    window->takeMeasurementFile(MeasurementFile::load(ramp));
    settle();
    // The one alert is still the density file's, so the ordinary load of the ramp added none.
    EXPECT_EQ(alerts->alerts().size(), 1u);
    alerts->enqueueResponse(0);
    panels->enqueueOpenResponse({ramp});
    // Compared by pointer afterwards: a failed target reading must leave the very same model in
    // place, not an equal one.
    const auto model = window->model;
    window->openCalibrationTargetMeasurements();
    EXPECT_EQ(lastAlert().messageText, "Not a calibration target measurement");
    EXPECT_EQ(window->model, model);
    settle();
}

// Follows one sheet through the three answers to the offer: grouping by lightness, choosing a
// reference, and keeping the grouping. The sheet is loaded again before each, since the first two
// end the wait. The button's tool tip is checked along the way, as it shows whether anything is
// waiting.
TEST_F(LinearizationOffersTest, ReadingsWithoutDeviceValuesWaitOnAReference) {
    if (!haveArgyll()) GTEST_SKIP() << "Argyll is not installed";
    auto sheet = namesAndLabOnly();
    ASSERT_TRUE(sheet);
    // Its button says what it waits for whenever nothing waits on a reference.
    auto* choose = window->findChild<QPushButton*>(QStringLiteral("chooseChartReferenceButton"));
    ASSERT_TRUE(choose);
    const QString waitsFor = QStringLiteral(
        "Load a measurement that has no device values first: a file that already says what was printed in each "
        "patch does not need a reference");
    EXPECT_EQ(toolTipAsShown(choose), waitsFor);

    // Grouped by lightness: 21 steps, the curve menu kept.
    window->curveTypeSelectionMenu->setCurrentIndex(0);
    alerts->enqueueButton("Group by Lightness");
    window->takeMeasurementFile(sheet);
    EXPECT_EQ(alerts->alerts().back().messageText, "This measurement has no device values");
    EXPECT_EQ(toolTipAsShown(choose), waitsFor);  // grouped: nothing waits
    EXPECT_EQ(alerts->alerts().back().buttons,
              (std::vector<std::string>{"Choose Reference File\u2026", "Group by Lightness", "Keep Current Grouping"}));
    // The 42 readings fall into 21 steps, because the two readings of each patch are identical.
    EXPECT_EQ(window->model->rawMeasurements->size(), 21u);
    settle();

    // The printtarg reference, chosen from the offer.
    alerts->enqueueButton("Choose Reference File\u2026");
    panels->enqueueOpenResponse({tmp.path() / "loc.ti2"});
    alerts->enqueueButton("OK");
    window->takeMeasurementFile(sheet);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Choose the chart's reference file");
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, chartReferenceFileTypes);
    const Alert& applied = lastAlert();
    EXPECT_EQ(applied.messageText, "Reference applied");
    // Loaded separately from the window, so that the descriptor and the number of different values
    // in the expected text come from the file itself.
    const auto reference = loadChartReferenceFile(tmp.path() / "loc.ti2");
    std::set<int64_t> distinct;
    for (const auto& [name, value] : reference.deviceValueByPatchName) distinct.insert(value);
    EXPECT_EQ(applied.informativeText, "Reference: loc.ti2\n" + reference.descriptor.value_or("") + "\n21 patches, " +
                                           std::to_string(distinct.size()) +
                                           " different values, from the RGB_R column.\nAll 42 measured patches are "
                                           "named in this reference.\n\nThe measurements are now grouped by what was "
                                           "printed, giving 21 steps.");
    // Regrouping by the reference must give the same steps, in the same order, as averaging by the
    // device values the sheet never contained. The tolerance leaves room for rounding only.
    ASSERT_EQ(window->model->rawMeasurements->size(), expectedByDevice.size());
    for (std::size_t i = 0; i < expectedByDevice.size(); ++i)
        EXPECT_NEAR((*window->model->rawMeasurements)[i].L, expectedByDevice[i].L, 1e-9) << i;

    // Device values present now: nothing waits.
    EXPECT_EQ(toolTipAsShown(choose), waitsFor);
    // With device values applied, the command has nothing to do and answers with a plain message;
    // no file panel is scripted for it.
    alerts->enqueueButton("OK");
    window->chooseChartReferenceFile();
    EXPECT_EQ(lastAlert().messageText, "Nothing is waiting on a reference");
    settle();

    // A reference of other names, and one that is no reference at all.
    alerts->enqueueButton("Keep Current Grouping");
    window->takeMeasurementFile(sheet);
    EXPECT_TRUE(toolTipAsShown(choose).isEmpty());  // kept as it is: it waits on a reference
    std::string other = readFile(tmp.path() / "loc.ti2");
    // Renames every quoted patch name that starts with A, so A1 becomes Q1 and no name fits the
    // sheet. The search goes on 2 characters further, past the quote and the changed letter.
    for (std::size_t at = other.find("\"A"); at != std::string::npos; at = other.find("\"A", at + 2))
        other[at + 1] = 'Q';
    const auto otherPath = write("other.ti2", other);
    const auto brokenPath = write("broken.txt", "nothing here\n");
    struct Case {
        std::filesystem::path path;
        std::string title;
    };
    for (const Case& c : {Case{otherPath, "This reference does not match the measurement"},
                          Case{brokenPath, "That is not a usable reference"}}) {
        panels->enqueueOpenResponse({c.path});
        alerts->enqueueButton("OK");
        window->chooseChartReferenceFile();
        EXPECT_EQ(lastAlert().messageText, c.title) << c.path;
        // A rejected reference must not end the wait, which is also why both cases can run on a
        // single load.
        EXPECT_TRUE(window->model->measurementProcessor->requiresReferenceSelection);
    }
    settle();
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// A hand-written sheet of 21 patches A1…A21 read twice, names and Lab only, whose lightness
// jumps about the sheet so that no reading order looks like a ramp.
class SmallReferenceFixtures : public LinearizationOffersTest {
protected:
    // Since 8 and 21 share no factor, i * 8 % 21 takes each value from 0 to 20 once, giving 21
    // different lightnesses from 95 down to 11. Neighbours lie far apart: A1 is 95 - 8 * 4.2 =
    // 61.4, A2 is 27.8 and A3 is 82.4. The second pass repeats them exactly.
    std::shared_ptr<MeasurementFile> scrambledSheet() {
        std::ostringstream out;
        out << "CTI3\n\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
            << "NUMBER_OF_SETS 42\nBEGIN_DATA\n";
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 1; i <= 21; ++i)
                out << pass * 21 + i << " \"A" << i << "\" " << 95 - (i * 8 % 21) * 4.2 << " 0.5 1.5\n";
        out << "END_DATA\n";
        return MeasurementFile::load(write("sheet.ti3", out.str()));
    }
    // The sheet, loaded and left waiting on a reference.
    void loadWaiting() {
        // Queued before the load, because the offer appears during it.
        alerts->enqueueButton("Keep Current Grouping");
        window->takeMeasurementFile(scrambledSheet());
        settle();
        // A fatal assertion in a helper leaves only the helper; the calling test carries on.
        ASSERT_TRUE(window->model->measurementProcessor->requiresReferenceSelection);
    }
    // Writes a minimal reference with one GRAY column. The map sorts names as text, so A10 comes
    // before A2 and the sample numbers do not follow the patch numbers; the match goes by name, so
    // this does not matter.
    std::filesystem::path reference(const std::string& name, const std::map<std::string, int64_t>& values) {
        std::ostringstream out;
        out << "CTI2\n\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME GRAY\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS "
            << values.size() << "\nBEGIN_DATA\n";
        int id = 0;
        for (const auto& [patch, value] : values) out << ++id << " \"" << patch << "\" " << value << "\n";
        out << "END_DATA\n";
        return write(name, out.str());
    }
    // Patches A1…A<count>, patch i printed at value(i).
    static std::map<std::string, int64_t> patches(int count, const std::function<int64_t(int)>& value) {
        std::map<std::string, int64_t> map;
        for (int i = 1; i <= count; ++i) map["A" + std::to_string(i)] = value(i);
        return map;
    }
    // The file panel opens before any question about the reference, and the buttons are then used
    // in the order given. The call passes through the menu command, so the window has no file at
    // hand.
    void choose(const std::filesystem::path& file, std::vector<std::string> buttons) {
        panels->enqueueOpenResponse({file});
        for (const auto& button : buttons) alerts->enqueueButton(button);
        window->chooseChartReferenceFile();
    }
    // Takes the alert count noted earlier as its start, leaving out those raised while loading.
    std::vector<std::string> titlesSince(std::size_t first) const {
        std::vector<std::string> titles;
        for (std::size_t i = first; i < alerts->alerts().size(); ++i) titles.push_back(alerts->alerts()[i].messageText);
        return titles;
    }
};

// Runs a table of references against the same waiting sheet. Each row states the answers to give,
// the alerts expected in order, whether the readings are regrouped, and whether the note on the
// 0-100 scale appears.
TEST_F(SmallReferenceFixtures, WhatAReferenceAppliesOrAsks) {
    const std::string note = "Note: this reference uses a 0-100 scale.";
    struct Case {
        std::string name;
        std::map<std::string, int64_t> values;
        std::vector<std::string> buttons, titles;
        bool applied, noted;
    };
    // Twenty names leave A21 unmatched, which brings the question. The next two rows lie on either
    // side of the note's limit of 51 / 2 = 25: (i - 1) * 20 / 50 * 5 gives the 21 values 0, 5 up
    // to 100, and min(i, 30) gives 30. The last row ends in a request to reopen the file, because
    // the menu command passes none.
    const std::vector<Case> cases{
        {"partly, cancelled",
         patches(20, [](int i) { return i; }),
         {"Cancel"},
         {"This reference only partly matches"},
         false,
         false},
        {"partly, used",
         patches(20, [](int i) { return i; }),
         {"Use It Anyway", "OK"},
         {"This reference only partly matches", "Reference applied"},
         true,
         false},
        {"21 values over 51 patches",
         patches(51, [](int i) { return (i - 1) * 20 / 50 * 5; }),
         {"OK"},
         {"Reference applied"},
         true,
         true},
        {"30 values over 51 patches",
         patches(51, [](int i) { return std::min(i, 30); }),
         {"OK"},
         {"Reference applied"},
         true,
         false},
        {"the calibration target",
         calibrationTargetDeviceValues(),
         {"Read as Calibration Target", "OK"},
         {"That is the PLM calibration target", "Open the measurement again"},
         false,
         false},
    };
    for (const Case& c : cases) {
        // Loaded anew for each row, since an applied reference would leave nothing waiting for the
        // next one.
        loadWaiting();
        const auto model = window->model;
        // A copy, not a reference: regrouping changes the model in place, so a reference would
        // always compare equal.
        const auto before = *model->rawMeasurements;
        const std::size_t first = alerts->alerts().size();
        choose(reference("ref.txt", c.values), c.buttons);
        EXPECT_EQ(titlesSince(first), c.titles) << c.name;
        // Even an applied reference keeps the same model object; only its measurements change.
        EXPECT_EQ(window->model, model) << c.name;
        EXPECT_EQ(window->model->measurementProcessor->requiresReferenceSelection, !c.applied) << c.name;
        if (!c.applied) {
            EXPECT_EQ(*window->model->rawMeasurements, before) << c.name;
        }
        // Both rows with 20 names share these counts: 20 patches read twice make 40 matches, and
        // the two readings of A21 stay unmatched.
        if (c.titles.front() == "This reference only partly matches") {
            EXPECT_EQ(alerts->alerts()[first].informativeText, chartReferenceMatchSummary(40, 2)) << c.name;
        }
        if (c.applied) {
            EXPECT_EQ(lastAlert().informativeText.find(note) != std::string::npos, c.noted) << c.name;
        }
        settle();
    }
}

TEST_F(SmallReferenceFixtures, AnXyzOnlyFileReadsAndADisplayFileIsReportedOnce) {
    // A reflective XYZ-only file reads as Lab against D50; the same readings from a display
    // are refused with one alert that says so.
    const std::string body =
        "\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\n"
        "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 95.0 100.0 108.9\n2 19.3 20.3 22.1\n3 1.0 1.1 1.2\nEND_DATA\n";
    window->takeMeasurementFile(MeasurementFile::load(write("xyz.ti3", "CTI3\n" + body)));
    settle();
    EXPECT_TRUE(alerts->alerts().empty());
    ASSERT_TRUE(window->model && window->model->rawMeasurements);
    EXPECT_EQ(window->model->rawMeasurements->size(), 3u);
    // The first row has Y = 100, the same as the reference white, so its lightness is 100.
    EXPECT_NEAR(window->model->rawMeasurements->front().L, 100, 1e-6);

    alerts->enqueueResponse(0);
    // The spare answer lets a second alert be recorded, so that the count below catches it.
    alerts->enqueueResponse(0);  // a second alert would show here
    // Only the device class line differs from the file accepted above, so the refusal can come
    // from nothing else.
    window->takeMeasurementFile(MeasurementFile::load(write("display.ti3", "CTI3\nDEVICE_CLASS \"DISPLAY\"\n" + body)));
    settle();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Failed to Load Measurement Data");
    // rfind with position 0 returns 0 only if the text begins with this sentence; whatever follows
    // it is left open.
    EXPECT_EQ(alerts->alerts()[0].informativeText.rfind(
                  "This file holds display measurements, not readings of a printed chart.", 0),
              0u);
}

// Forces the late failure, where the file is recognised as a target but its model comes out
// without ramps. The old model must stay, and the rejected one must not reach the window even when
// its queued build runs.
TEST_F(LinearizationOffersTest, AReadingWhoseModelHasNoRampKeepsTheOldModel) {
    if (!haveArgyll()) GTEST_SKIP() << "Argyll is not installed";
    auto maker = v3LinearizationViewController::ModelMaker::onQueue(queue);
    // Held here, so that its queued build does run.
    std::shared_ptr<SingleChannelLinearizationModel> discarded;
    // The original function is copied into the capture before the member is overwritten. Calling
    // maker.make from inside would make the wrapper call itself.
    maker.make = [make = maker.make, &discarded](std::shared_ptr<MeasurementFile> file, CorrectionCurveType type,
                                                 LinearizationDelegate* delegate, MeasurementDataUsage usage) {
        auto made = make(std::move(file), type, delegate, usage);
        // Ordinary loads pass through untouched, so the ramp loaded below gets a normal model.
        if (usage == MeasurementDataUsage::VarnelDN86x3) {
            made->calibrationTargetRamps.reset();
            discarded = made;
        }
        return made;
    };
    // Replaces the fixture's window before anything is loaded, so that both the kept ramp and the
    // target go through the wrapped maker.
    window = std::make_unique<v3LinearizationViewController>(
        CorrectionTypePolicy{CorrectionTypePolicy::Kind::positiveOnly, true}, maker);
    loadRamp(21, "kept.txt");
    settle();
    const auto kept = window->model;
    // Copied by value, because a stray build result could alter the readings inside the same model
    // without changing the pointer.
    const auto keptReadings = *kept->smoothedMeasurements;

    const auto target = write("target.ti3", fakereadCalibrationTarget(tmp));
    panels->enqueueOpenResponse({target});
    alerts->enqueueButton("OK");
    window->openCalibrationTargetMeasurements();
    EXPECT_EQ(lastAlert().messageText, "Could not read the calibration target");
    EXPECT_EQ(window->model, kept);
    ASSERT_TRUE(discarded);
    // A null delegate is what cuts the dropped model off from the window before its build runs.
    EXPECT_EQ(discarded->delegate, nullptr);
    settle();  // the dropped model's build runs now
    EXPECT_EQ(window->model, kept);
    EXPECT_EQ(*window->model->smoothedMeasurements, keptReadings);
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "kept.txt");
    // One alert in total, checked after the queue has run, so the late build reported nothing
    // either.
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

}  // namespace
}  // namespace palomir::testing
