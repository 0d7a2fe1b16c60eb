/*
 * Tests the window's controls by setting widget values, mostly calling the handlers directly, and
 * then reading the model, the labels and the graph. Readings and quads come from the fixture's
 * helpers, and settle() is called before a test reads a rebuilt output quad. Alerts and file
 * panels are answered from queues, so an answer has to be queued before the call that opens one.
 * Expected quads are computed with the same averaging and inverting functions as the window uses,
 * so the tests pin down the window size and the order of steps, not the arithmetic inside those
 * functions.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

#include "core/curves/vector_helpers.h"
#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "platform/ui/double_slider.h"
#include "quadtools/quad_channel_helpers.h"
#include "views/graphs/qor_lab_view.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir::testing {
namespace {

using Curves = std::vector<std::vector<double>>;

// Adds a loaded quad and a smoothing reference to the window fixture. The tests that need an
// output quad call loadWithQuad first; the others load just a ramp or start without a model.
class LinearizationControlsTest : public LinearizationWindowTest {
protected:
    // A model with 21 readings and an 8-ink output quad.
    void loadWithQuad() {
        // The quad goes in first, then the readings; the output quad is checked after settle(),
        // since it depends on both.
        ASSERT_TRUE(window->loadInputQuadFromFile(write("in.quad", eightInkQuadText())));
        loadRamp(21);
        settle();
        ASSERT_TRUE(window->model->outputQuadValues);
    }
    // Moves the slider and then calls its handler, as the handler reads the percentage back from
    // the slider.
    void setQuadSmoothing(double percent) {
        window->quadSmoothingSlider->setDoubleValue(percent);
        window->didUpdateQuadSmoothingSlider();
    }
    // Takes the averaging window itself, not the percentage: 50 % on the slider corresponds to 16
    // here.
    static Curves smoothed(const Curves& curves, int window) {
        Curves out = curves;
        for (auto& c : out) c = weightedMovingAverage(c, window);
        return out;
    }
};

TEST_F(LinearizationControlsTest, CorrectionTypeBoxAndTheCheckBeforeSaving) {
    EXPECT_TRUE(window->confirmCorrectionTypeBeforeSave());  // no model
    loadRamp();
    // Changes the model's type behind the window's back, so that it disagrees with the positive
    // type on screen.
    window->model->correctionCurveType = CorrectionCurveType::negative;
    LogCapture log;
    // Queued beforehand because the modal alert opens inside the next call.
    alerts->enqueueResponse(0);
    EXPECT_FALSE(window->confirmCorrectionTypeBeforeSave());
    EXPECT_EQ(log.count("save stopped: the curve was built as a negative correction but the screen says positive; "
                        "rebuilding to match the screen"),
              1u);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Nothing was saved yet");
    EXPECT_NE(alerts->alerts()[0].informativeText.find("built as a digital-negative correction"), std::string::npos);
    EXPECT_NE(alerts->alerts()[0].informativeText.find("rebuilt as a positive correction"), std::string::npos);
    EXPECT_EQ(window->model->correctionCurveType, CorrectionCurveType::positve);
    // The first call rebuilt the curve to match the screen, so the second passes without another
    // alert.
    EXPECT_TRUE(window->confirmCorrectionTypeBeforeSave());

    // The box flips a real model's type; a placeholder ignores it.
    auto negative = makeWindow({CorrectionTypePolicy::Kind::negativeUnlessChecked, true});
    negative->loadMeasurements(measurementFileOf(bentRamp(21)));
    // With this policy an unchecked box means negative, so the type is already negative before the
    // handler has run.
    EXPECT_EQ(negative->model->correctionCurveType, CorrectionCurveType::negative);
    negative->usePositiveGravureCheckBox->setChecked(true);
    negative->didChangeCorrectionType();
    EXPECT_EQ(negative->model->correctionCurveType, CorrectionCurveType::positve);
    auto standIn = makeWindow({CorrectionTypePolicy::Kind::negativeUnlessChecked, true});
    ASSERT_TRUE(standIn->loadInputQuadFromFile(write("p.quad", eightInkQuadText())));
    standIn->didChangeCorrectionType();
    EXPECT_EQ(standIn->model->correctionCurveType, CorrectionCurveType::positve);
    EXPECT_TRUE(standIn->confirmCorrectionTypeBeforeSave());
}

TEST_F(LinearizationControlsTest, CurveTypeTagsSetTheFlags) {
    loadRamp();
    struct Case {
        int tag;
        bool perceptual, sctv, manual;
    };
    // The order of the cases matters. Tag 7 is unknown and has to keep the flags that tag 3 set
    // just before it; tag 0 comes last and has to clear the manual flag.
    for (const Case& c : {Case{1, true, false, false}, Case{2, false, true, false}, Case{3, false, false, true},
                          Case{7, false, false, true}, Case{0, false, false, false}}) {
        // Cleared on each pass so that the check below proves this call set it, also for the
        // unknown tag.
        window->model->linearTargetNeedsUpdate = false;
        window->didSelectCurveType(c.tag);
        EXPECT_EQ(window->model->usePerceptualRendering, c.perceptual) << c.tag;
        EXPECT_EQ(window->model->useSCTV, c.sctv) << c.tag;
        EXPECT_EQ(window->model->useManualCurve, c.manual) << c.tag;
        EXPECT_TRUE(window->model->linearTargetNeedsUpdate) << c.tag;
    }
}

TEST_F(LinearizationControlsTest, SmoothingControls) {
    loadRamp();
    // Set directly, without the spline controls, to show that the main smoothing passes the stored
    // factor on to the model.
    window->rescalingFactor = 4;
    window->didUpdateMainSmoothing(9);
    window->didUpdateMainSmoothing(7);
    // The model has the value at once; only the text field waits for the event loop.
    EXPECT_EQ(window->model->avgWindowSize, 7);
    QCoreApplication::processEvents();  // the field follows on the next turn, with the last value
    EXPECT_EQ(window->model->desampleFactor, 4);
    EXPECT_EQ(window->mainSmoothingTextField->text().toStdString(), "7");

    // 16 is the highest whole setting taken and 17 the first refused, so the two entries stand on
    // either side of the limit.
    window->splineSmoothingTextField->setText("16");
    window->didUpdateSplineSmoothingTextField();
    EXPECT_EQ(window->rescalingFactor, 16);
    EXPECT_EQ(window->model->desampleFactor, 16);
    alerts->enqueueResponse(0);
    window->splineSmoothingTextField->setText("17");
    window->didUpdateSplineSmoothingTextField();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Warning: Max value is 16");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Enter a smoothing setting between 2 and 16");
    // Applies a known good value, so that the bad entries below have something definite to leave
    // in place.
    window->splineSmoothingTextField->setText("5");
    window->didUpdateSplineSmoothingTextField();
    for (const char* text : {"abc", "0"}) {  // not a number, below the range: nothing changes
        window->splineSmoothingTextField->setText(text);
        window->didUpdateSplineSmoothingTextField();
        EXPECT_EQ(window->rescalingFactor, 5) << text;
    }
    // The maximum is raised so that the slider can go past 16 and the cap in the handler comes
    // into play.
    window->splineSmoothingSlider->setMaximumDouble(20);
    window->splineSmoothingSlider->setDoubleValue(20);
    window->didUpdateSplineSmoothingSlider();
    EXPECT_EQ(window->rescalingFactor, 16);
    EXPECT_EQ(window->splineSmoothingTextField->text().toStdString(), "20");
}

// Checks both sides of the point where smoothing starts, and the top of the scale, against curves
// averaged directly.
TEST_F(LinearizationControlsTest, QuadSmoothingSteps) {
    loadWithQuad();
    const Curves output = *window->model->outputQuadValues;
    struct Case {
        double percent;
        int window;  // 0: unchanged
    };
    // 9 % of 129 is cut to 11, under the limit of 12, so nothing changes. 10 % is cut to 12 and a
    // quarter of that is 3; 100 % is 129 and a quarter, cut, is 32.
    for (const Case& c : {Case{9, 0}, Case{10, 3}, Case{100, 32}}) {
        setQuadSmoothing(c.percent);
        EXPECT_EQ(*window->model->quadToSave, c.window ? smoothed(output, c.window) : output) << c.percent;
        EXPECT_EQ(window->quadCurveGraph->quadCurve, *window->model->quadToSave) << c.percent;
    }
    EXPECT_EQ(window->quadSmoothingTextField->text().toStdString(), "100");
}

// Shows that the quad to save depends on where the controls stand, not on the order in which they
// were moved, and that a rebuild applies them again.
TEST_F(LinearizationControlsTest, InvertAndSmoothingComposeFromTheControlsAsTheyStand) {
    loadWithQuad();
    const Curves output = *window->model->outputQuadValues;
    window->invertQuadCheckbox->setChecked(true);
    window->didUpdateInvertQuadCheckbox();
    EXPECT_EQ(*window->model->quadToSave, QuadInverting::invert(output));
    window->invertQuadCheckbox->setChecked(false);
    window->didUpdateInvertQuadCheckbox();
    EXPECT_EQ(*window->model->quadToSave, output);  // off means off

    // 50 % of 129 is cut to 64, a quarter of which is 16. Smoothing is applied first and the
    // inversion after it.
    const Curves expected = QuadInverting::invert(smoothed(output, 16));
    setQuadSmoothing(50);
    window->invertQuadCheckbox->setChecked(true);
    window->didUpdateInvertQuadCheckbox();
    EXPECT_EQ(*window->model->quadToSave, expected);
    // Puts both controls back to neutral, so that the second run starts from the plain output
    // quad.
    setQuadSmoothing(0);
    window->invertQuadCheckbox->setChecked(false);
    window->didUpdateInvertQuadCheckbox();
    window->invertQuadCheckbox->setChecked(true);
    window->didUpdateInvertQuadCheckbox();
    setQuadSmoothing(50);
    EXPECT_EQ(*window->model->quadToSave, expected);  // the other order

    // A rebuild keeps both.
    window->didUpdateMainSmoothing(5);
    settle();
    // Read again after settle(), because the rebuild may have produced other curves than the copy
    // taken at the top.
    const Curves rebuilt = *window->model->outputQuadValues;
    EXPECT_EQ(*window->model->quadToSave, QuadInverting::invert(smoothed(rebuilt, 16)));
    EXPECT_EQ(window->quadCurveGraph->quadCurve, *window->model->quadToSave);
}

// Uses real clicks, so the button's checked state and its connection to the handler are tested
// too. No model is needed.
TEST_F(LinearizationControlsTest, ShowOriginalTogglesTitleAndCurves) {
    window->showOriginalQuadGraphButton->click();
    EXPECT_TRUE(window->quadCurveGraph->showOGCurves);
    EXPECT_EQ(window->showOriginalQuadGraphButton->text().toStdString(), "Hide Original Curves");
    window->showOriginalQuadGraphButton->click();
    EXPECT_FALSE(window->quadCurveGraph->showOGCurves);
    EXPECT_EQ(window->showOriginalQuadGraphButton->text().toStdString(), "Show Original Curves");
}

TEST_F(LinearizationControlsTest, TableStepsAndCellEdits) {
    loadRamp(21);
    auto* table = window->measurementTable;
    // With 21 readings the steps are 100 / 20 = 5 apart, so row r shows r times 5.
    for (int r = 0; r < 21; ++r)
        EXPECT_EQ(table->data(table->index(r, 0)).toString().toStdString(), std::to_string(r * 5));
    EXPECT_FALSE(table->flags(table->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(table->headerData(2, Qt::Horizontal, Qt::UserRole).toString().toStdString(), "idLabAColumn");

    std::string dmax = window->dMaxLabel->text().toStdString();
    struct Edit {
        int row;
        QString text;
        bool taken, flag, dmaxChanges;
    };
    const QString lastL = table->data(table->index(20, 1)).toString();
    // A middle row changes neither target nor Dmax, the first row renews the target, and the last
    // row does both. Text that is no number, or the text already shown in the cell, is not taken
    // as an edit.
    for (const Edit& e : {Edit{10, "50", true, false, false}, Edit{0, "96", true, true, false},
                          Edit{20, "8", true, true, true}, Edit{5, "abc", false, false, false},
                          Edit{5, table->data(table->index(5, 1)).toString(), false, false, false}}) {
        window->model->linearTargetNeedsUpdate = false;
        // A copy, not a reference, since it has to outlast the edit for the comparison below.
        const auto before = *window->model->rawMeasurements;
        EXPECT_EQ(table->setData(table->index(e.row, 1), e.text), e.taken) << e.row;
        EXPECT_EQ(window->model->linearTargetNeedsUpdate, e.flag) << e.row;
        if (!e.taken) {
            EXPECT_EQ(*window->model->rawMeasurements, before);
        }
        // The expected text changes only at the last row and is then carried over, so the refused
        // edits that follow must leave the new Dmax standing.
        if (e.dmaxChanges) dmax = "2.053";
        EXPECT_EQ(window->dMaxLabel->text().toStdString(), dmax) << e.row;
    }
    // A decimal comma is read like a point: "95,5" in column 2 becomes an a value of 95.5.
    EXPECT_TRUE(table->setData(table->index(3, 2), "95,5"));
    EXPECT_EQ((*window->model->rawMeasurements)[3].a, 95.5);
    EXPECT_EQ(MeasurementTableModel::displayText(1.23456), "1.235");
    // A column's cells share their decimals: a black of L* 12, a* 0 reads 12.000 and 0.000 beside 94.265.
    for (auto [value, decimals, text] : {std::tuple{12.0, 3, "12.000"},
                                         {0.0, 3, "0.000"},
                                         {-0.0004, 3, "0.000"},
                                         {-0.0005, 3, "-0.001"},
                                         {94.2654, 3, "94.265"},
                                         {-2.243, 3, "-2.243"},
                                         {5.0, 0, "5"},
                                         {4.7619, 3, "4.762"}})
        EXPECT_EQ(MeasurementTableModel::cellText(value, decimals).toStdString(), text) << value;
    // 21 readings lie 100 / 20 = 5 apart, which needs no decimals; 22 lie 100 / 21 = 4.7619 apart
    // and are shown with three.
    EXPECT_EQ(MeasurementTableModel::stepDecimals(21), 0);
    EXPECT_EQ(MeasurementTableModel::stepDecimals(22), 3);
    {
        const int last = table->rowCount() - 1;
        const QString lastL = table->data(table->index(last, 1)).toString();
        const QString firstL = table->data(table->index(0, 1)).toString();
        // The point and three digits make four characters from the point to the end of the text.
        for (const QString& text : {lastL, firstL, table->data(table->index(last, 2)).toString()})
            EXPECT_EQ(text.size() - text.indexOf('.'), 4) << text.toStdString();
    }

    // A single reading has no interval to divide 100 by, so its step has to be shown as 0.
    auto one = makeWindow();
    one->loadMeasurements(measurementFileOf(bentRamp(1)));
    ASSERT_EQ(one->measurementTable->rowCount(), 1);
    EXPECT_EQ(one->measurementTable->data(one->measurementTable->index(0, 0)).toString().toStdString(), "0");
}

TEST_F(LinearizationControlsTest, LabDragsPivotSortAndRevert) {
    // The three actions must neither fail nor create a model when nothing is loaded.
    window->pivotMeasurements();  // no model: nothing
    window->sortMeasurements();
    window->revertMeasurements();
    EXPECT_FALSE(window->model);

    std::vector<CIELab> column;
    // L falls from 100 to 20 in steps of 4, and b holds the reading's index, so the order can
    // still be read off after a pivot.
    for (int i = 0; i < 21; ++i) column.emplace_back(100.0 - i * 4.0, 0, i);
    window->loadMeasurements(measurementFileOf(column));
    auto edited = *window->model->rawMeasurements;
    edited.back().L = 8;
    // The last reading was changed, so the call reports an end point change; without that the Dmax
    // label wouldn't be refreshed.
    window->didEditMeasurements(edited, true);
    EXPECT_EQ(*window->model->rawMeasurements, edited);
    EXPECT_EQ(window->dMaxLabel->text().toStdString(), "2.053");

    window->revertMeasurements();
    EXPECT_EQ(*window->model->rawMeasurements, *window->model->originalMeasurements);
    EXPECT_EQ(window->dMaxLabel->text().toStdString(), "2.053");  // revert leaves Dmax

    window->pivotMeasurements();
    std::vector<int> order;
    for (const auto& lab : *window->model->rawMeasurements) order.push_back(static_cast<int>(lab.b));
    // Computed from the originals, which is valid here because the revert above made the current
    // readings equal to them. The test checks that the window stores the model's pivot, not what a
    // good pivot looks like.
    const auto pivoted = window->model->pivotedMeasurements(*window->model->originalMeasurements);
    std::vector<int> expected;
    for (const auto& lab : pivoted) expected.push_back(static_cast<int>(lab.b));
    EXPECT_EQ(order, expected);

    window->sortMeasurements();
    const auto& sorted = *window->model->rawMeasurements;
    // Sorted means lightest first, with L falling down the list.
    EXPECT_TRUE(
        std::is_sorted(sorted.begin(), sorted.end(), [](const CIELab& a, const CIELab& b) { return a.L > b.L; }));
}

TEST_F(LinearizationControlsTest, ExportFolderChooser) {
    struct Case {
        std::vector<std::filesystem::path> chosen;
        std::optional<std::filesystem::path> folder;
    };
    // Starts from an old folder, so the first case shows it being replaced. The two after it, root
    // and cancel, have to clear the stored folder rather than keep it.
    window->userSelectedFolderURL = "/old";
    for (const Case& c : {Case{{"/tmp/curves"}, "/tmp/curves"}, Case{{"/"}, std::nullopt}, Case{{}, std::nullopt}}) {
        panels->enqueueOpenResponse(c.chosen);
        window->didSelectExportFileType(9);
        EXPECT_EQ(window->userSelectedFolderURL, c.folder);
    }
    const auto& request = panels->openRequests().front();
    EXPECT_EQ(request.prompt, "Select");
    EXPECT_EQ(request.message, "Please select a folder");
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_FALSE(request.canChooseFiles);
    EXPECT_TRUE(request.canCreateDirectories);
    window->didSelectExportFileType(3);  // other tags open nothing
    // One request for each of the three cases above; tag 3 added none.
    EXPECT_EQ(panels->openRequests().size(), 3u);
}

}  // namespace
}  // namespace palomir::testing
