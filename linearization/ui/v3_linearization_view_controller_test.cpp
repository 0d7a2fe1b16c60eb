/*
 * Drives the linearization window through its public members and checks what a user or another
 * screen would then see: table rows, text fields, graph data, alerts and posted notifications.
 * Each window test works on the fixture's window and scripts its dialogs, so a reply for an alert
 * or open panel is enqueued before the call that raises it. Loading a measurement or quad changes
 * the model, table and fields at once, while the curves built from them are checked after
 * settle(). Quad and measurement may come in either order, and the tests follow what is carried
 * from one model to the next. The last test needs no window and checks the sampling of colour
 * ramps by itself.
 */
#include "linearization/ui/v3_linearization_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <clocale>

#include "diagnostics/app_info.h"
#include "linearization/ui/color_ramp_samples.h"
#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "measurements/measurement_data.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "rip/varnel_chrome_profile.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir::testing {
namespace {

// Registered during static initialization, before the tests run; the pointer exists only to give
// that call a place at namespace scope. GoogleTest takes ownership of the environment, so it must
// not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppHostEnvironment);

using Window = v3LinearizationViewController;

// Covers both sides of the correction policy: the fixture's window hides the checkbox and is
// positive, while a second window built with another policy shows it and starts negative.
TEST_F(LinearizationWindowTest, SetUpFollowsThePolicy) {
    // positiveOnly: no box, the profile item appended once
    EXPECT_TRUE(window->usePositiveGravureCheckBox->isHidden());
    // Row and tag are different numbers: the profile item sits in row 15, the last of 16, but
    // carries tag 13. Code that picks an export has to go by the item data and not by the row.
    ASSERT_EQ(window->exportTypePopUpMenu->count(), 16);
    EXPECT_EQ(window->exportTypePopUpMenu->itemData(15).toInt(), 13);
    EXPECT_EQ(window->exportTypePopUpMenu->itemText(15).toStdString(), "VarnelChrome Profile (.vcp)");
    EXPECT_EQ(window->correctionType(), CorrectionCurveType::positve);

    // The capture must exist before makeWindow, because both messages counted below are logged
    // while the second window is being made.
    LogCapture log;
    std::vector<std::string> system;
    ScopedAppInfoOverride info({std::string(AppInfo::thisBuildBundleIdentifier), "1.0", std::nullopt});
    auto negative = makeWindow({CorrectionTypePolicy::Kind::negativeUnlessChecked, false});
    EXPECT_FALSE(negative->usePositiveGravureCheckBox->isHidden());
    // Row 3 is hidden in the popup's list and not removed, so the rows after it keep their
    // indexes. The cast is unchecked and relies on the combo box using a list view for its popup.
    auto* rows = static_cast<QListView*>(negative->exportTypePopUpMenu->view());
    EXPECT_TRUE(rows->isRowHidden(3));
    EXPECT_EQ(negative->exportTypePopUpMenu->currentIndex(), 2);
    EXPECT_EQ(negative->correctionType(), CorrectionCurveType::negative);
    EXPECT_EQ(log.count("linearization screen: no correction-type rule for bundle com.Hollowmere.Palomir-Pro; add it "
                        "to CorrectionTypePolicy"),
              1u);
    EXPECT_EQ(log.count("[DND] viewDidLoad - drag and drop setup complete. overlay hidden: false"), 1u);
    // Nothing is reloaded between the two readings: correctionType() follows the checkbox as it
    // stands, so ticking it is enough to turn negative into positive.
    negative->usePositiveGravureCheckBox->setChecked(true);
    EXPECT_EQ(negative->correctionType(), CorrectionCurveType::positve);
}

// A load scales the slider to the number of readings but leaves the model's averaging window at 3.
// Setting the slider from code must therefore not count as the user choosing a new window.
TEST_F(LinearizationWindowTest, LoadingSetsTheSmoothingSliderAndKeepsTheModelsWindow) {
    struct Case {
        int readings;
        double maximum, value;
        std::string field;
    };
    // The maximum is half the readings in whole numbers and the value a quarter of that maximum:
    // 21 readings give 10 and 2.5, 256 give 128 and 32. The text field shows a whole number, so
    // 2.5 appears as "2".
    for (const Case& c : {Case{21, 10, 2.5, "2"}, Case{256, 128, 32, "32"}}) {
        loadRamp(c.readings);
        EXPECT_EQ(window->mainSmoothingSlider->maximumDouble(), c.maximum) << c.readings;
        EXPECT_EQ(window->mainSmoothingSlider->doubleValue(), c.value) << c.readings;
        EXPECT_EQ(window->mainSmoothingTextField->text().toStdString(), c.field) << c.readings;
        EXPECT_EQ(window->model->avgWindowSize, 3) << c.readings;
        EXPECT_EQ(window->measurementTable->rowCount(), c.readings);
    }
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "ramp.txt");
}

// Each load makes a new model, so whatever should outlive it has to be copied across: the input
// quad, the base correction's name and the iteration count. The target curve choice is the
// exception and returns to "Linear".
TEST_F(LinearizationWindowTest, ASecondLoadKeepsQuadBaseAndIterationAndResetsTheTarget) {
    loadRamp();
    window->model->inputQuadValues = identityQuad(2);
    window->model->baseCorrectionCurve = std::vector<double>{0, 100};
    window->model->baseCorrectionName = "P";
    window->model->iteration = 4;
    window->curveTypeSelectionMenu->setCurrentIndex(2);
    // Holding a second shared pointer keeps the replaced model alive, so that its cleared delegate
    // can still be inspected after the load.
    auto first = window->model;
    loadRamp(21, "second.txt");
    ASSERT_NE(window->model, first);
    EXPECT_EQ(first->delegate, nullptr);  // the replaced model's builds reach nobody
    EXPECT_EQ(window->model->inputQuadValues, identityQuad(2));
    EXPECT_EQ(window->model->baseCorrectionName, "P");
    EXPECT_EQ(window->model->iteration, 4);
    EXPECT_EQ(window->curveTypeSelectionMenu->currentText().toStdString(), "Linear");
}

// The model is replaced before the readings are known to be usable, so refused data leaves an
// empty table and not the previous ramp. With no readings the density label falls back to "0".
TEST_F(LinearizationWindowTest, ARejectedFileStillReplacesTheModel) {
    loadRamp();
    auto file = std::make_shared<MeasurementFile>();
    file->filename = "junk.txt";
    file->measurementData = std::vector<std::string>{"nothing to read here"};
    // Two replies are queued, so this test does not fix how many alerts the refusal raises; the
    // broken-file test below counts them.
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    window->loadMeasurements(file);
    EXPECT_EQ(window->measurementTable->rowCount(), 0);
    EXPECT_EQ(window->dMaxLabel->text().toStdString(), "0");
}

// The quad is loaded once, ahead of the loop, so that every good measurement yields an output
// curve. Without it there would be no curve on the graph that a refused file could wrongly leave
// behind.
TEST_F(LinearizationWindowTest, EveryBrokenFileEndsInOneAlertAndShowsNothingOfItOrOfTheFileBefore) {
    ASSERT_TRUE(window->openExternalFile(write("ramp.quad", eightInkQuadText())));
    for (const auto& broken : brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        // The good file is loaded again on each pass, because the broken file of the pass before
        // may have emptied the window.
        ASSERT_TRUE(window->openMeasurementFile(writeMeasurements("good.txt", bentRamp(21))));
        settle();
        ASSERT_FALSE(window->quadCurveGraph->quadCurve.empty());  // a curve that could go stale
        // The alert list grows over the whole loop, so each pass compares against the count taken
        // just before its own broken file.
        const size_t before = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        // The return value is left unchecked because the broken files fail at different stages.
        // The name field tells the two outcomes apart afterwards: still "good.txt" if the load
        // never happened, empty if the data was loaded and then refused.
        window->openMeasurementFile(write(broken.name, broken.bytes));
        settle();
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        // A file that could not even be loaded leaves the window as it was; one that loaded
        // and was refused leaves nothing: no readings, no name, no curve of the file before.
        if (window->measurementFileNameTextField->text() == "good.txt") {
            EXPECT_EQ(window->measurementTable->rowCount(), 21);
        } else {
            EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "");
            EXPECT_EQ(window->measurementTable->rowCount(), 0);
            EXPECT_TRUE(window->quadCurveGraph->quadCurve.empty());
            EXPECT_TRUE(window->labView->labArray.empty());
        }
    }
}

TEST_F(LinearizationWindowTest, TheMeasurementConditionAFileNamesTitlesTheLabColumns) {
    // The condition sits inside a quoted value that itself contains tabs, in a file whose columns
    // are separated by tabs. The reader has to find Filter=UVcut in there to title the columns M2,
    // the measurement condition that excludes UV.
    std::string text =
        "CGATS.17\nORIGINATOR\t\"i1Profiler\"\nKEYWORD\t\"MEASUREMENT_SOURCE\"\n"
        "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle=2\tWhiteBase=Abs\tFilter=UVcut\"\n"
        "NUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\nSampleID\tRGB_R\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS\t21\nBEGIN_DATA\n";
    const auto ramp = bentRamp(21);
    // The division is in integers: the device value starts at 255, is 243 at i = 1 (255 * 1 / 20 =
    // 12) and reaches exactly 0 at i = 20. The 21 rows have to agree with the NUMBER_OF_SETS line
    // above.
    for (int i = 0; i < 21; ++i)
        text += std::to_string(i + 1) + "\t" + std::to_string(255 - 255 * i / 20) + "\t" + std::to_string(ramp[i].L) +
                "\t" + std::to_string(ramp[i].a) + "\t" + std::to_string(ramp[i].b) + "\n";
    text += "END_DATA\n";
    // The titles are read from the table afresh on each call, so the second check would catch an
    // M2 left over from the first file.
    auto titles = [&] {
        std::vector<std::string> shown;
        for (int c = 0; c < 4; ++c)
            shown.push_back(window->measurementTable->headerData(c, Qt::Horizontal).toString().toStdString());
        return shown;
    };
    ASSERT_TRUE(window->openMeasurementFile(write("uvcut.txt", text)));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Step", "L* (M2)", "a* (M2)", "b* (M2)"}));
    // A file that names none: the plain titles.
    ASSERT_TRUE(window->openMeasurementFile(writeMeasurements("plain.txt", ramp)));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Step", "L*", "a*", "b*"}));
}

TEST_F(LinearizationWindowTest, DmaxLabelInTheCLocale) {
    struct Case {
        double lastL;
        std::string shown;
    };
    // The test program runs under a German locale when it has one.
    if (!std::setlocale(LC_NUMERIC, nullptr) || std::string(std::setlocale(LC_NUMERIC, nullptr)).rfind("de", 0) != 0)
        std::cout << "de_DE locale missing: the Dmax label is checked in the C locale only\n";
    // The values agree with density as -log10(Y), with Y taken from L* by the CIE formula. L* 8
    // gives Y = 8 / 903.3 = 0.00886 and 2.053; L* 5 gives 0.00554 and 2.257. L* 100 gives 0, and
    // L* 0 has no finite density, hence the dash. The decimal point is expected even where the
    // locale writes a comma.
    for (const Case& c : {Case{100, "0"}, Case{8, "2.053"}, Case{5, "2.257"}, Case{0, "\u2014"}}) {
        auto ramp = bentRamp(21);
        ramp.back().L = c.lastL;
        window->loadMeasurements(measurementFileOf(ramp));
        EXPECT_EQ(window->dMaxLabel->text().toStdString(), c.shown) << c.lastL;
    }
}

TEST_F(LinearizationWindowTest, AQuadFirstMakesAPlaceholderWhoseQuadReachesTheGraph) {
    ASSERT_TRUE(window->openExternalFile(write("ramp.quad", eightInkQuadText())));
    ASSERT_TRUE(window->model);
    EXPECT_TRUE(window->model->isStandIn);
    EXPECT_EQ(window->measurementTable->rowCount(), 21);
    EXPECT_EQ(window->quadFileNameTextField->text().toStdString(), "ramp.quad");
    EXPECT_EQ(window->quadNotesTextView->toPlainText().toStdString(), "Test ramp");
    settle();
    EXPECT_EQ(window->quadCurveGraph->quadCurve.size(), 8u);
    // This is a copy of the curves, needed because the model holding them is replaced by
    // loadRamp() below.
    const auto quad = window->model->inputQuadValues;
    // Loading the same object twice must replace the graph's inks and not append to them: 8 names,
    // not 16.
    window->loadInputQuad(window->quadData);  // the same file again
    EXPECT_EQ(window->quadCurveGraph->inkList.size(), 8u);
    loadRamp();
    EXPECT_FALSE(window->model->isStandIn);
    EXPECT_EQ(window->model->inputQuadValues, quad);
}

TEST_F(LinearizationWindowTest, PanelQuadsCrLfLatinOneAndUnknownHeaders) {
    const auto lf = write("lf.quad", eightInkQuadText());
    const auto crlf = write("ramp.quad", eightInkQuadText({}, "\r\n"));
    panels->enqueueOpenResponse({crlf});
    window->openQuadFile();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Choose a .quad or .vcp file to open");
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, (std::vector<std::string>{"quad", "vcp"}));
    EXPECT_FALSE(panels->openRequests()[0].canChooseDirectories);
    // A quad chosen in the panel is shown without its extension, whereas one opened through
    // openExternalFile keeps it, as "ramp.quad" in the test above.
    EXPECT_EQ(window->quadFileNameTextField->text().toStdString(), "ramp");
    const auto crlfCurves = window->model->inputQuadValues;
    ASSERT_TRUE(window->loadInputQuadFromFile(lf));
    EXPECT_EQ(window->model->inputQuadValues, crlfCurves);
    // Each refusal below is compared with this pointer, so a failed open must leave the very same
    // quad object in place and not merely an equal one.
    auto kept = window->quadData;

    // A lone E9 byte is é in Latin-1 but not valid UTF-8, so the file cannot be read as text
    // although it exists.
    std::string latin = eightInkQuadText();
    latin.insert(latin.find("# Test"), "# caf\xE9\n");
    struct Refusal {
        std::filesystem::path file;
        std::string message, informative;
    };
    // The four files fail for different reasons: undecodable text, a header with unknown inks, no
    // header at all, and a curve that is too short. For the last, searching back from size - 2
    // skips the final newline and finds the one before the last value, so the cut drops that value
    // and LLK keeps 255 of its 256.
    for (const Refusal& r :
         {Refusal{write("latin.quad", latin), "Can't open Quad File",
                  "Could not read \u201Clatin.quad\u201D. Make sure the file is still there, then try again."},
          Refusal{write("odd.quad", "## QuadToneRIP Q,R\n# Q Curve\n0\n"), "Can't open Quad File",
                  "\u201Codd.quad\u201D carries no curves to linearize. Its first line, \u201C## QuadToneRIP "
                  "Q,R\u201D, names no ink set QuadToneRIP knows."},
          Refusal{write("headless.quad", "# K Curve\n0\n"), "Can't open Quad File",
                  "\u201Cheadless.quad\u201D carries no curves to linearize. Its first line is not a \u201C## "
                  "QuadToneRIP\u201D header naming the printer\u2019s inks."},
          Refusal{write("short.quad",
                        eightInkQuadText().substr(0, eightInkQuadText().rfind('\n', eightInkQuadText().size() - 2))),
                  "Can't open Quad File",
                  "\u201Cshort.quad\u201D carries no curves to linearize. The LLK channel has 255 values; a .quad "
                  "needs 256."}}) {
        panels->enqueueOpenResponse({r.file});
        alerts->enqueueResponse(0);
        window->openQuadFile();
        ASSERT_FALSE(alerts->alerts().empty());
        EXPECT_EQ(alerts->alerts().back().messageText, r.message);
        EXPECT_EQ(alerts->alerts().back().informativeText, r.informative);
        EXPECT_EQ(window->quadData, kept);
    }
}

// The header's ink order decides which curve belongs to which ink, and marker lines do not.
// Missing markers are filled in without an alert; markers that contradict the header are
// overruled, and the user is told.
TEST_F(LinearizationWindowTest, QuadsWithoutMarkersOrWithMarkersOutOfPlaceReadAsQuadToneRIPReadsThem) {
    std::string bare;  // the same curves with no marker lines
    std::istringstream lines(eightInkQuadText());
    for (std::string line; std::getline(lines, line);)
        if (line.find(" Curve") == std::string::npos) bare += line + "\n";
    ASSERT_TRUE(window->loadInputQuadFromFile(write("marked.quad", eightInkQuadText())));
    const auto marked = window->model->inputQuadValues;
    ASSERT_TRUE(window->loadInputQuadFromFile(write("bare.quad", bare)));
    EXPECT_EQ(window->model->inputQuadValues, marked);
    EXPECT_EQ(window->quadData->inkList[7], "# LLK Curve");
    EXPECT_TRUE(alerts->alerts().empty());

    // The names are swapped by way of a temporary: LK becomes XX, LLK becomes LK, XX becomes LLK.
    // Renaming LK to LLK directly would leave two LLK markers, and the next search would find the
    // wrong one. Only the markers move, the values stay where they were.
    std::string swapped = eightInkQuadText();
    swapped.replace(swapped.find("# LK Curve"), 10, "# XX Curve");
    swapped.replace(swapped.find("# LLK Curve"), 11, "# LK Curve");
    swapped.replace(swapped.find("# XX Curve"), 10, "# LLK Curve");
    alerts->enqueueResponse(0);
    // The load still succeeds, so the alert is a notice and not a refusal; the curves come out
    // equal to those of the correctly marked file.
    ASSERT_TRUE(window->loadInputQuadFromFile(write("swapped.quad", swapped)));
    EXPECT_EQ(window->model->inputQuadValues, marked);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Curves Read in the Header\u2019s Order");
    EXPECT_NE(alerts->alerts()[0].informativeText.find("\u201Cswapped.quad\u201D names its channels differently"),
              std::string::npos);
    EXPECT_NE(alerts->alerts()[0].informativeText.find("marks the LLK curve where the header lists LK"),
              std::string::npos);
}

TEST_F(LinearizationWindowTest, ProfilesGiveTheirGrayCurvesOrSayTheyHaveNone) {
    VarnelChromeProfile profile;
    profile.kind = VarnelChromeProfile::Kind::quad;
    profile.profileName = "Warm Carbon";
    profile.inkList = std::vector<std::string>{"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                               "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    auto curves = identityQuad(8);
    // Only the first curve keeps its values; the other seven are all zeros but still have 256
    // entries, and the comparison below expects them to be kept and not dropped as unused.
    for (std::size_t c = 1; c < 8; ++c) curves[c].assign(256, 0.0);
    profile.quadCurves = curves;
    const auto vcp = write("Warm Carbon.vcp", profile.jsonData().value());
    RecentDocuments::shared().clearRecentDocuments();
    panels->enqueueOpenResponse({vcp});
    window->openQuadFile();
    ASSERT_TRUE(window->quadData);
    EXPECT_EQ(window->quadData->inputQuadCurveArray, curves);
    EXPECT_EQ(window->quadFileNameTextField->text().toStdString(), "Warm Carbon");
    EXPECT_EQ(RecentDocuments::shared().recentDocuments().size(), 1u);
    // Clearing the quad first lets the last check show that neither refused attempt put one in
    // place.
    window->quadData.reset();
    // A correction-only profile carries no curves.
    const auto correctionOnly = write("preset.vcp", R"({"kind":"correction"})");
    panels->enqueueOpenResponse({correctionOnly});
    alerts->enqueueResponse(0);
    window->openQuadFile();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "No quad in this profile");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "\u201Cpreset.vcp\u201D carries no grayscale curves the linearization screen can open \u2014 a "
              "correction-only preset, or a cmyk profile.");
    // The same profile handed over from outside is declined with false and no message, so the
    // alert count stays at 1. The explanation belongs to the open panel.
    EXPECT_FALSE(window->openExternalFile(correctionOnly));
    EXPECT_EQ(alerts->alerts().size(), 1u);
    EXPECT_FALSE(window->quadData);
    setRecentDocumentNoter({});
}

TEST_F(LinearizationWindowTest, DropsTakeLocalFilesOfTheirTypes) {
    auto mime = [](const std::vector<std::string>& urls) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        // rfind with position 0 tests only for a prefix, so names starting with "http" become
        // remote URLs and everything else a local file.
        for (const auto& u : urls)
            list.push_back(u.rfind("http", 0) == 0 ? QUrl(QString::fromStdString(u))
                                                   : QUrl::fromLocalFile(QString::fromStdString(u)));
        data->setUrls(list);
        return data;
    };
    struct Case {
        std::vector<std::string> urls;
        bool accepted;
    };
    // The decision rests on the names alone, as these paths need not exist. Extensions match in
    // any letter case, one usable file among several is enough, and remote URLs are refused. A
    // .vcp is refused as a drop although the open panel takes it.
    for (const Case& c :
         {Case{{"/x/a.vcp"}, false}, Case{{"/x/a.cmxf"}, true}, Case{{"/x/a.mxf"}, true}, Case{{"/x/a.CXF"}, true},
          Case{{"/x/A.QUAD"}, true}, Case{{"/x/a.png", "/x/b.txt"}, true}, Case{{"http://example.com/a.txt"}, false}}) {
        EXPECT_EQ(window->dropOperation(*mime(c.urls)) == Qt::CopyAction, c.accepted) << c.urls[0];
    }
    const auto quad = write("a.quad", eightInkQuadText());
    const auto text = writeMeasurements("b.txt", bentRamp(21));
    // One remote URL makes the whole drop fail before anything is loaded, so the two good files
    // beside it leave no model behind.
    EXPECT_FALSE(window->performDrop(*mime({quad.string(), text.string(), "http://example.com/c.txt"})));
    EXPECT_FALSE(window->model);
    EXPECT_TRUE(window->performDrop(*mime({quad.string(), text.string()})));
    ASSERT_TRUE(window->model);
    EXPECT_FALSE(window->model->isStandIn);
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "b.txt");
    EXPECT_EQ(window->model->inputQuadValues->size(), 8u);  // the quad came first

    // The overlay fades in, so its opacity reaches 1 only after the event loop has run for a
    // while; the check polls for up to 2000 ms.
    DropAnimationContext context;
    window->setOverlayVisible(true, context);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(window->dropOverlay->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_TRUE(processEventsUntil([&] { return effect->opacity() == 1.0; }, 2000));
}

TEST_F(LinearizationWindowTest, ACorrectionBuildRefreshesTheLabViewAndPostsItsCurves) {
    std::vector<std::vector<double>> curves;
    std::vector<std::vector<std::vector<CIELab>>> ramps;
    // Both observers are registered before the load so that no post is missed. The any_cast must
    // name the exact type that was posted, since any other type throws.
    auto t1 = NotificationCenter::shared().observe(Window::correctionNotification, [&](const std::any& p) {
        curves.push_back(std::any_cast<std::vector<double>>(p));
    });
    auto t2 = NotificationCenter::shared().observe(Window::colorInkNotification, [&](const std::any& p) {
        ramps.push_back(std::any_cast<std::vector<std::vector<CIELab>>>(p));
    });
    loadRamp(21);
    settle();
    EXPECT_EQ(window->labView->smoothedLab.size(), 256u);
    EXPECT_EQ(window->labView->linearLab.size(), 256u);
    EXPECT_EQ(window->labView->targetLab.size(), 256u);
    ASSERT_FALSE(curves.empty());
    EXPECT_EQ(curves.back().size(), 256u);
    ASSERT_FALSE(ramps.empty());
    // The posted colour ramps have 21 entries, while the Lab view's arrays have 256.
    EXPECT_EQ(ramps.back()[0].size(), 21u);

    window->postColorInkArrays({bentRamp(21), bentRamp(21)});
    EXPECT_EQ(ramps.back()[0], bentRamp(21));  // 21 entries pass unchanged
    // With no correction the window still posts, sending an empty vector. Observers can thus tell
    // that the curve is gone and must accept an empty payload.
    window->model->correctionCurve.reset();
    window->refreshAfterCorrectionCurveUpdate();
    EXPECT_TRUE(curves.back().empty());
}

// A build that finishes late must not overwrite the newer model's result. Each curve posted after
// the second load has to equal the second model's own correction.
TEST_F(LinearizationWindowTest, AReplacedModelsHeldBuildDeliversNothing) {
    loadRamp(21);
    auto first = window->model;
    std::vector<std::vector<double>> curves;
    auto token = NotificationCenter::shared().observe(Window::correctionNotification, [&](const std::any& p) {
        curves.push_back(std::any_cast<std::vector<double>>(p));
    });
    // The first model's build is held in the queue while the second replaces it.
    window->loadMeasurements(measurementFileOf(bentRamp(11), "second.txt"));
    settle();
    for (const auto& c : curves) EXPECT_EQ(c, window->model->correctionCurve->correctionCurveArray.value());
    EXPECT_EQ(first->delegate, nullptr);
}

TEST(ColorRampSamples, TwentyOneEntriesEndingWithTheLast) {
    // Each entry's L* is its own index, so reading L* back from the samples shows which entries
    // were picked.
    auto ramp = [](int n) {
        std::vector<CIELab> v;
        for (int i = 0; i < n; ++i) v.emplace_back(i);
        return v;
    };
    auto indices = [](const std::vector<CIELab>& v) {
        std::vector<int> out;
        for (const auto& lab : v) out.push_back(static_cast<int>(lab.L));
        return out;
    };
    // Sample i is entry n / 21 * i, cut down to a whole number, for i from 0 to 19; the 21st is
    // always the last entry. With 22 entries, i = 19 gives 19.9 and so 19, then 21 follows and 20
    // is skipped. The 21.0 matters, as integer division would make the step exactly 1.
    std::vector<int> of22;
    for (int i = 0; i < 20; ++i) of22.push_back(static_cast<int>(22 / 21.0 * i));
    of22.push_back(21);
    EXPECT_EQ(indices(colorRampSamples(ramp(22))), of22);
    // The step is 256 / 21 = 12.19, so i = 6 gives 73.1 and picks 73. The formula would end at 243
    // for i = 20; taking 255 instead keeps the darkest or lightest end of the ramp in the samples.
    std::vector<int> of256{0,   12,  24,  36,  48,  60,  73,  85,  97,  109, 121,
                           134, 146, 158, 170, 182, 195, 207, 219, 231, 255};
    EXPECT_EQ(indices(colorRampSamples(ramp(256))), of256);
    // A ramp shorter than 21 repeats entries: the step is 5 / 21 = 0.238, so i = 4 still gives 0
    // and i = 5 is the first to give 1.
    EXPECT_EQ(indices(colorRampSamples(ramp(5))),
              (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
    // An empty ramp has no last entry to end with, so it must give an empty result and not 21
    // samples.
    EXPECT_TRUE(colorRampSamples({}).empty());
    EXPECT_EQ(colorRampForSwatches(ramp(21)).size(), 21u);
}

}  // namespace
}  // namespace palomir::testing
