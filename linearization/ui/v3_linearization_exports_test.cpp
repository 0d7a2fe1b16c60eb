#include <gutenprint/gutenprint.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "core/quad/gutenprint_ink_xml.h"
#include "core/quad/quad_curve_installer.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"
#include "diagnostics/application_support_folders.h"
#include "imaging/photoshop_cube_lut.h"
#include "imaging/photoshop_curve.h"
#include "imaging/soft_proof_icc.h"
#include "linearization/linearization_writers.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_profile_saver.h"

namespace palomir::testing {
namespace {

// Registered while statics are initialised, before any test runs; googletest takes ownership of
// the pointer, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppHostEnvironment);

// Reads in binary mode, so the comparisons are byte for byte. A file that cannot be opened reads
// as an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stands in for the Varnel save panel: each run notes the proposed name and gives the one answer
// fixed at construction, where nullopt means that no file was chosen. The list of runs belongs to
// the caller and must outlive the panel.
class ScriptedVarnelPanel : public VarnelRIPSavePanel {
public:
    explicit ScriptedVarnelPanel(std::vector<std::string>* runs, std::optional<std::filesystem::path> answer)
        : runs_(runs), answer_(std::move(answer)) {}
    void prepareOptions(const std::vector<VarnelRIPQueue>&, const std::vector<std::string>&, bool) override {}
    std::optional<std::filesystem::path> run(const Spec& spec) override {
        runs_->push_back(spec.proposedName);
        return answer_;
    }
    VarnelRIPSaveTarget selectedTarget() const override { return {}; }
    std::optional<std::string> selectedResolution() const override { return std::nullopt; }
    // No install is ever requested, so a save through this panel is a matter of the chosen file
    // alone.
    bool installRequested() const override { return false; }

private:
    std::vector<std::string>* runs_;
    std::optional<std::filesystem::path> answer_;
};

class LinearizationExportsTest : public LinearizationWindowTest {
protected:
    void SetUp() override {
        LinearizationWindowTest::SetUp();
        // The maker is shared by all windows, so it is set for each test. It answers nullopt by
        // default; a test that needs a file written replaces it after this.
        v3LinearizationViewController::varnelRIPSavePanelMaker() = [this] {
            return std::make_unique<ScriptedVarnelPanel>(&varnelRuns, std::nullopt);
        };
    }
    void TearDown() override {
        // The maker's lambda holds this fixture's address, so it is cleared before the fixture
        // goes away.
        v3LinearizationViewController::varnelRIPSavePanelMaker() = {};
        LinearizationWindowTest::TearDown();
    }
    // Brings the window to the state in which quad and correction exports both have their data:
    // the input quad first, then the readings, then a wait until the model holds a quad to save
    // and a correction curve.
    void loadComplete() {
        ASSERT_TRUE(window->loadInputQuadFromFile(write("in.quad", eightInkQuadText())));
        loadRamp(21);
        settle();
        ASSERT_TRUE(window->model->quadToSave);
        ASSERT_TRUE(window->model->correctionCurve);
    }
    // Chooses an export by the tag stored as item data, not by its position in the menu. A tag the
    // menu lacks is added as an extra item, which lets a test save with a tag such as 42.
    void select(int tag) {
        const int index = window->exportTypePopUpMenu->findData(tag);
        if (index >= 0) {
            window->exportTypePopUpMenu->setCurrentIndex(index);
        } else {
            window->exportTypePopUpMenu->addItem("other", tag);
            window->exportTypePopUpMenu->setCurrentIndex(window->exportTypePopUpMenu->count() - 1);
        }
    }
    // The first allowed extension of each save request so far, in the order the panels opened; a
    // request without extensions gives an empty string and still counts.
    std::vector<std::string> panelTypes() const {
        std::vector<std::string> types;
        for (const auto& r : panels->saveRequests())
            types.push_back(r.allowedExtensions.empty() ? "" : r.allowedExtensions[0]);
        return types;
    }
    WritersReset writersReset;
    TempHome home;
    // The names proposed to the Varnel panel, one per run, so its size is the number of times that
    // panel opened.
    std::vector<std::string> varnelRuns;
};

// Runs each tag once against one loaded window and checks which panel opened and, for the tags
// with known contents, the bytes written.
TEST_F(LinearizationExportsTest, EveryTagReachesItsExportOnce) {
    loadComplete();
    window->measurementFileNameTextField->setText("wedge.txt");
    const std::filesystem::path folder = dir.path().toStdString() + "/Baryta";
    std::filesystem::create_directories(folder);
    InstalledWorkspaceService workspace;
    const SingleChannelLinearizationModel& model = *window->model;
    // Copied before the loop, so the expected files are built from the curve as it stood before
    // any export ran.
    const std::vector<double> correction = *model.exportedCorrection();
    const bool isDN = model.correctionCurveType == CorrectionCurveType::negative;
    auto acv = [](PhotoshopCurve_UInt16 curve) { return packACVWords(curve.acvWords()); };
    auto icc = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // The file each tag writes where its panel is answered; "" where it opens none or only
    // writes what other tests read back.
    const std::map<int, std::string> written{
        {2, acv(PhotoshopCurve_UInt16(acvType::correction, correction, isDN))},
        {3, *PhotoshopCubeLUT(correction, static_cast<int>(correction.size()), std::nullopt).outputCube},
        {4, acv(PhotoshopCurve_UInt16(acvType::softproof, *model.smoothedMeasurements))},
        {6, acv(PhotoshopCurve_UInt16(acvType::softproof, model.targetCIELab))},
        {14, icc(SoftProofICC::profileData(*model.smoothedMeasurements, SoftProofICCKind::measured, "wedge.txt"))},
        {15, icc(SoftProofICC::profileData(model.targetCIELab, SoftProofICCKind::final, "wedge.txt"))},
    };
    struct Case {
        int tag;
        std::vector<std::string> panels;
    };
    // The panels each tag should open, by first extension. Tag 9 writes into the chosen folder and
    // opens none; tag 13 lists none because its quad profile goes through the Varnel panel,
    // counted apart. Tag 42 has no export of its own and is expected to act as a quad save.
    const std::vector<Case> cases{
        {0, {"quad"}}, {1, {"quad"}}, {2, {"acv"}},  {3, {"cube"}}, {4, {"acv"}},   {5, {"cube"}},
        {6, {"acv"}},  {7, {"cube"}}, {8, {"txt"}},  {9, {}},       {10, {"plmc"}}, {11, {"icc"}},
        {12, {"vdn"}}, {13, {}},      {14, {"icc"}}, {15, {"icc"}}, {42, {"quad"}},
    };
    for (const Case& c : cases) {
        varnelRuns.clear();
        // The panel list grows over the whole loop, so the count taken here marks where this
        // case's requests begin.
        const std::size_t before = panels->saveRequests().size();
        const auto kept = written.find(c.tag);
        const std::filesystem::path file = folder / ("tag" + std::to_string(c.tag) + ".out");
        // One answer is queued per expected panel. Tags whose file is read back get a path, for
        // example tag2.out for tag 2; the others get nullopt, so their panel opens but no file is
        // chosen.
        for (std::size_t i = 0; i < c.panels.size(); ++i)
            panels->enqueueSaveResponse(
                kept != written.end() || c.tag == 11 ? std::optional<std::filesystem::path>(file) : std::nullopt);
        // Set again for each case, so tag 9 finds its folder whatever the exports before it did
        // with the setting.
        window->userSelectedFolderURL = folder;
        select(c.tag);
        window->saveSelectedExport();
        if (kept != written.end()) {
            EXPECT_EQ(readFile(file), kept->second) << c.tag;
        }
        if (c.tag == 11) {
            // An ICC profile carries the signature acsp at bytes 36 to 39 of its header, which
            // tells a profile from other data without fixing the rest of its contents.
            EXPECT_EQ(readFile(file).substr(36, 4), "acsp");
        }
        std::vector<std::string> types = panelTypes();
        // Compares just the requests made since the count was taken; an extra panel fails here as
        // well as a missing one.
        EXPECT_EQ(std::vector<std::string>(types.begin() + static_cast<long>(before), types.end()), c.panels) << c.tag;
        EXPECT_EQ(varnelRuns.size(), c.tag == 13 ? 1u : 0u) << c.tag;
    }
    // Left by tag 9, which names the reference quad after the folder it writes into.
    EXPECT_TRUE(std::filesystem::exists(folder / "Baryta_ref.quad"));
    // One workspace call for the whole run of tags.
    EXPECT_EQ(workspace->calls().size(), 1u);
    EXPECT_TRUE(alerts->alerts().empty());
}

// Exports that lack their data, or their folder, must do nothing visible when saved; the reason is
// given in the tooltip of the save button instead.
TEST_F(LinearizationExportsTest, MissingRequirementsOrTheTypeGuardSaveNothing) {
    // Save's tooltip, as it is asked for when the pointer rests on the button.
    const auto saveTip = [this] {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), window->saveButton->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers at once, so the button's handler has already set the tooltip when the
        // next line reads it.
        QCoreApplication::sendEvent(window->saveButton, &event);
        return window->saveButton->toolTip().toStdString();
    };
    // Tags 12 and 13 are left out because they do raise an alert without readings, which
    // ProfileAndProcessFileNeedReadings covers.
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) {
        select(tag);
        window->saveSelectedExport();  // no model, no folder: an unscripted panel or alert would fail
    }
    select(0);
    EXPECT_EQ(saveTip(), "Open a .quad to save a linearized curve");
    select(2);
    EXPECT_EQ(saveTip(), "Open a measurement file to save its correction");
    select(4);
    EXPECT_EQ(saveTip(), "Open a measurement file to save its readings");
    // A model with readings but no input quad: the quad, the component and the folder stay quiet.
    loadRamp(21);
    settle();
    // Takes away any folder, so tag 9 now lacks both its quad and its folder.
    window->userSelectedFolderURL.reset();
    for (int tag : {0, 1, 9, 10}) {
        select(tag);
        window->saveSelectedExport();
    }
    // The loop leaves tag 10 selected, so this is the tip for that export: readings are there, the
    // input quad is not.
    EXPECT_EQ(saveTip(), "Open a .quad to save a linearized curve");
    select(9);
    EXPECT_EQ(saveTip(), "Choose the export again to pick the folder it writes into");
    // Tag 4 needs readings alone, so with the ramp loaded its tip is empty.
    select(4);
    EXPECT_EQ(saveTip(), "");
    EXPECT_TRUE(panels->saveRequests().empty());
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(LinearizationExportsTest, MeasurementTextNames) {
    // Known extensions go even when doubled: a.ti3.txt gives a-PLM, not a.ti3-PLM. A name without
    // one just gains the suffix.
    for (auto [field, name] : std::vector<std::pair<std::string, std::string>>{{"wedge.txt", "wedge-PLM"},
                                                                               {"ramp.ti3", "ramp-PLM"},
                                                                               {"ramp", "ramp-PLM"},
                                                                               {"a.txt.txt", "a-PLM"},
                                                                               {"a.ti3.txt", "a-PLM"}})
        EXPECT_EQ(v3LinearizationViewController::measurementTextName(field), name) << field;
}

// The cube of tag 7 is built from the target values, not from the readings or the correction.
TEST_F(LinearizationExportsTest, TargetSoftProofCubeIsTheTargetsTable) {
    loadComplete();
    const std::filesystem::path out = dir.path().toStdString() + "/target.cube";
    panels->enqueueSaveResponse(out);
    select(7);
    window->saveSelectedExport();
    // The fallback is a question mark because a missing output reads as an empty string: if the
    // table could not be built either, the two would still differ and the test would fail.
    EXPECT_EQ(slurp(out), PhotoshopCubeLUT(window->model->targetCIELab).outputCube.value_or("?"));
}

TEST_F(LinearizationExportsTest, QuadSavesInstallOnlyWhenAskedAndNameTheirSourcesOnce) {
    loadComplete();
    window->measurementFileNameTextField->setText("M");
    const std::filesystem::path out = dir.path().toStdString() + "/out.quad";
    // The install export runs first and its panel is cancelled, which leaves the install flag set.
    // The plain saves that follow must therefore clear it themselves rather than find it clear.
    select(1);
    panels->enqueueSaveResponse(std::nullopt);
    window->saveSelectedExport();
    EXPECT_TRUE(window->quadData->autoInstall);
    select(0);
    // Saved twice from the same quad data, since a source note added to that data on each save
    // would show up twice in the second file.
    for (int i = 0; i < 2; ++i) {
        panels->enqueueSaveResponse(out);
        window->saveSelectedExport();
        EXPECT_FALSE(window->quadData->autoInstall);  // a plain save never installs
    }
    const QuadDataFile back = quad_test::readQuad(out);
    ASSERT_TRUE(back.inputQuadCurveArray) << slurp(out).substr(0, 400);
    // The file holds whole numbers, so the expected curves are cut the same way: 1234.7 becomes
    // 1234, not 1235.
    std::vector<std::vector<double>> integers = *window->model->quadToSave;
    for (auto& curve : integers)
        for (double& v : curve) v = std::trunc(v);  // the writer drops the fraction
    EXPECT_EQ(*back.inputQuadCurveArray, integers);
    const std::string all = slurp(out);
    const std::string from = "# Linearized from measurement file: M\n";
    // The first and last occurrence are at the same place when the line appears once. They also
    // agree when it is absent, which is why the next check is needed.
    EXPECT_EQ(all.find(from), all.rfind(from));
    EXPECT_NE(all.find(from), std::string::npos);
    EXPECT_NE(all.find("# and input quad file: "), std::string::npos);
}

TEST_F(LinearizationExportsTest, ProcessFileGoesToThePanelAndReplacesTheLibraryCopy) {
    loadComplete();
    // With no measurement name to borrow, the panel must propose the plain name Process.
    window->measurementFileNameTextField->clear();
    const std::filesystem::path library = *profilesFolderURL();
    std::filesystem::create_directories(library);
    // An older copy under the same name, with other contents, shows that the library copy is
    // replaced and not skipped.
    writeFileAtomically(library / "run.vdn", "old");
    const std::filesystem::path out = dir.path().toStdString() + "/run.vdn";
    panels->enqueueSaveResponse(out);
    select(12);
    window->saveSelectedExport();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Process");
    EXPECT_EQ(panels->saveRequests()[0].directory, library);
    EXPECT_EQ(slurp(library / "run.vdn"), slurp(out));

    // Into the library itself, through another spelling: nothing beside it.
    panels->enqueueSaveResponse(library / ".." / "profiles" / "again.vdn");
    window->saveSelectedExport();
    EXPECT_TRUE(std::filesystem::exists(library / "again.vdn"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(library)) ++files;
    // The two are run.vdn from the first save and again.vdn from the second; a leftover temporary
    // or a second copy would make three.
    EXPECT_EQ(files, 2);
}

// A failed write is told to the user in one alert and logged once, and curves with an unwritable
// number are refused before the user is asked for a file.
TEST_F(LinearizationExportsTest, FailedProfileSavesAreReported) {
    loadComplete();
    window->model->quadToSave.reset();  // the correction kind, saved by the window itself
    window->measurementFileNameTextField->setText("Baryta 2.txt");
    LogCapture log;
    // The parent folder is not created, so the write has nowhere to go.
    const std::filesystem::path missing = dir.path().toStdString() + "/missing/p.vcp";
    panels->enqueueSaveResponse(missing);
    alerts->enqueueResponse(0);
    select(13);
    window->saveSelectedExport();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::critical);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could Not Save Profile");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "The file could not be written to " + missing.string() + ".");
    // Each matching line adds one, so the check also catches a failure logged twice.
    std::size_t failures = 0;
    for (const auto& line : log.lines())
        failures += line.find("VarnelChromeProfile save failed: ") != std::string::npos;
    EXPECT_EQ(failures, 1u);
    // The library copy must not appear when the save it follows has failed.
    EXPECT_FALSE(std::filesystem::exists(*profilesFolderURL() / "p.vcp"));

    // A number that cannot be written is found before any panel.
    window->model->targetCIELab[1].L = std::numeric_limits<double>::quiet_NaN();
    const std::size_t panelsBefore = panels->saveRequests().size();
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    // Tag 13 goes first, so the alert at index 2 is the one for the process file. No panel answer
    // is queued, as none should be asked for.
    for (int tag : {13, 12}) {
        select(tag);
        window->saveSelectedExport();
    }
    EXPECT_EQ(panels->saveRequests().size(), panelsBefore);
    ASSERT_EQ(alerts->alerts().size(), 3u);
    EXPECT_EQ(alerts->alerts()[2].messageText, "Could Not Save Process File");
    EXPECT_EQ(alerts->alerts()[2].informativeText,
              "The curves hold a number that cannot be written (not a number or infinite).");
}

TEST_F(LinearizationExportsTest, CorrectionProfileIsWrittenNotedAndCopiedUnderTheChosenName) {
    loadComplete();
    // Without a quad to save, tag 13 makes a correction profile, which uses the window's own save
    // panel instead of the Varnel one.
    window->model->quadToSave.reset();
    window->measurementFileNameTextField->setText("Baryta 2.txt");
    const std::filesystem::path out = dir.path().toStdString() + "/Chosen.vcp";
    panels->enqueueSaveResponse(out);
    select(13);
    window->saveSelectedExport();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"vcp"});
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Baryta 2.txt");
    // The name inside the profile comes from the measurement field, while the file and its library
    // copy take the name chosen in the panel, Chosen.vcp.
    EXPECT_EQ(VarnelChromeProfile::decode(slurp(out)).profileName, "Baryta 2.txt");
    EXPECT_TRUE(std::filesystem::exists(*profilesFolderURL() / "Chosen.vcp"));
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// The file the user asked for counts as saved even when the extra copy for the library fails, so
// that failure goes to the log and raises no alert.
TEST_F(LinearizationExportsTest, AFailedLibraryCopyKeepsTheOldOneAndOnlyLogs) {
    loadComplete();
    window->measurementFileNameTextField->setText("run");
    const std::filesystem::path library = *profilesFolderURL();
    // What stands in the library under that name cannot be replaced by a file.
    std::filesystem::create_directories(library / "run.vdn" / "kept");
    LogCapture log;
    const std::filesystem::path out = dir.path().toStdString() + "/run.vdn";
    panels->enqueueSaveResponse(out);
    select(12);
    window->saveSelectedExport();
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::exists(library / "run.vdn" / "kept"));
    std::size_t failures = 0;
    for (const auto& line : log.lines()) failures += line.find("VDN library copy failed: ") != std::string::npos;
    EXPECT_EQ(failures, 1u);
    EXPECT_TRUE(alerts->alerts().empty());
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// QuadToneRIP's own installer runs the fake quadinstall of scripts/fake-rip, which logs its
// arguments and lists the curve as installed.
TEST_F(LinearizationExportsTest, OnlyTheExportForInstallingInstalls) {
    // Compares the export for installing, tag 1, with the plain quad save, tag 0, using the same
    // input quad and the same printer folder.
    loadComplete();
    const std::filesystem::path base = dir.path().toStdString();
    const std::filesystem::path root = base / "QTR";
    const std::filesystem::path printer = root / "quadtone" / "QuadP900";
    std::filesystem::create_directories(printer);
    std::filesystem::create_directories(root / "bin");
    std::filesystem::copy_file(std::filesystem::path(PALOMIR_SOURCE_DIR) / "scripts" / "fake-rip" / "fake-tool",
                               root / "bin" / "quadinstall");
    std::filesystem::permissions(root / "bin" / "quadinstall", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(base / "scenario");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the tool can start.
    std::ofstream(base / "scenario" / "output") << "Installing curves for P900\n    Curve warm\n";
    ::setenv("PALOMIR_QTR_ROOT", root.c_str(), 1);
    ::setenv("FAKE_RIP_LOG", (base / "tool.log").c_str(), 1);
    ::setenv("FAKE_RIP_SCENARIO", (base / "scenario").c_str(), 1);
    registerQuadCurveInstaller(std::make_shared<QuadToneRIPInstaller>());
    std::vector<std::string> posted;
    // Collects the name of each installed curve; the payload has to be a std::string, or the cast
    // throws.
    auto token = NotificationCenter::shared().observe(
        kDidInstallQuadCurve, [&](const std::any& payload) { posted.push_back(std::any_cast<std::string>(payload)); });
    InstalledWorkspaceService workspace;

    select(1);
    panels->enqueueSaveResponse(printer / "warm.quad");
    alerts->enqueueResponse(0);  // the installer's report
    window->saveSelectedExport();
    // The notification arrives while events are processed, so the test waits for it before it
    // looks at the log and the alerts.
    EXPECT_TRUE(processEventsUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(panels->saveRequests().back().directory, root / "quadtone");
    // The curve was saved into QuadP900, and the tool is given the printer without the prefix,
    // P900.
    EXPECT_EQ(slurp(base / "tool.log"), "P900\n--\n");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Installed \u201cwarm\u201d for QuadP900.");
    EXPECT_EQ(posted, std::vector<std::string>{"warm"});

    // The same input quad saved plainly into the same folder: written, not installed.
    select(0);
    panels->enqueueSaveResponse(printer / "plain.quad");
    window->saveSelectedExport();
    // Queued work and events get their turn first, so an install started by mistake has a chance
    // to show before the checks that nothing changed.
    MainQueue::drain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(printer / "plain.quad"));
    EXPECT_EQ(panels->saveRequests().back().directory, std::nullopt);
    // Still the single entry from the first export: the plain save did not run the tool again.
    EXPECT_EQ(slurp(base / "tool.log"), "P900\n--\n");
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(alerts->alerts().size(), 1u);

    // The installer and the environment variables belong to the whole process, so they are taken
    // back to keep later tests from using them.
    registerQuadCurveInstaller(nullptr);
    for (const char* name : {"PALOMIR_QTR_ROOT", "FAKE_RIP_LOG", "FAKE_RIP_SCENARIO"}) ::unsetenv(name);
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

TEST_F(LinearizationExportsTest, GutenprintFolderFailuresAreShownOnce) {
    InstalledWorkspaceService workspace;
    select(9);
    // Without data: said so.
    window->userSelectedFolderURL = dir.path().toStdString() + "/Baryta";
    loadRamp(21);
    settle();
    alerts->enqueueResponse(0);
    window->saveSelectedExport();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Can't export data");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Please make sure there is a measurement and quad file loaded and that there are no linearization "
              "errors, then try saving again.");

    // A folder that is gone: one alert for the channel files, which stop at the first, and
    // the reference quad still tried, with its own alert, and the folder revealed.
    loadComplete();
    // The parent folder is missing too, so neither the channel files nor the reference quad can be
    // written.
    window->userSelectedFolderURL = dir.path().toStdString() + "/gone/Baryta";
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    window->saveSelectedExport();
    // One alert from the save without data and two from this one. Eight inks would give far more
    // if each channel file reported its own failure.
    ASSERT_EQ(alerts->alerts().size(), 3u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "can't save xml");
    EXPECT_EQ(alerts->alerts()[2].messageText, "can't save xml referecne quad file");
    // Counted over both saves, so just one of them revealed a folder.
    EXPECT_EQ(workspace->calls().size(), 1u);
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// Names without their path, of the direct entries only. A set makes the comparison independent of
// the order in which the file system lists them.
std::set<std::string> entriesOf(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// libgutenprint, the driver that reads these curves, loads every channel file.
TEST_F(LinearizationExportsTest, GutenprintFolderHoldsCurvesTheDriverLoads) {
    loadComplete();
    InstalledWorkspaceService workspace;
    const std::filesystem::path folder = dir.path().toStdString() + "/Baryta";
    std::filesystem::create_directories(folder);
    window->userSelectedFolderURL = folder;
    select(9);
    window->saveSelectedExport();
    EXPECT_TRUE(alerts->alerts().empty());

    // libgutenprint requires this call before any other use of the library.
    stp_init();
    const auto& inks = window->quadData->inkList;
    const auto& curves = *window->model->quadToSave;
    ASSERT_EQ(inks.size(), 8u);
    std::set<std::string> expected{"Baryta_ref.quad"};
    for (std::size_t i = 0; i < inks.size(); ++i) {
        // The expected file name comes from the same function that builds the channel's XML; an
        // empty name would mean an ink it cannot map to a channel.
        const std::string name = gutenprintInkXML(curves[i], inks[i], "Baryta").channelFileName;
        ASSERT_FALSE(name.empty()) << inks[i];
        expected.insert(name);
        // Returns null when the file cannot be parsed as a curve. The curve returned belongs to
        // the caller and is destroyed at the end of the pass.
        stp_curve_t* curve = stp_curve_create_from_file((folder / name).c_str());
        ASSERT_NE(curve, nullptr) << name;
        EXPECT_EQ(stp_curve_count_points(curve), 256u) << name;
        std::size_t count = 0;
        const double* data = stp_curve_get_data(curve, &count);
        ASSERT_EQ(count, 256u);
        // Channel files round to the nearest whole number and keep to 0 to 65535: 1234.6 becomes
        // 1235, where the .quad writer would give 1234. The data belongs to the curve, so it is
        // compared before the curve is destroyed.
        for (std::size_t j = 0; j < count; ++j)
            ASSERT_EQ(data[j], std::clamp(std::round(curves[i][j]), 0.0, 65535.0)) << name << " " << j;
        stp_curve_destroy(curve);
    }
    // Equal sets show that the folder holds the channel files and the reference quad and nothing
    // else.
    EXPECT_EQ(entriesOf(folder), expected);
    EXPECT_EQ(slurp(folder / "Baryta_ref.quad"), window->quadData->quadText(curves).text);
    EXPECT_EQ(workspace->calls().size(), 1u);
}

// A write that fails partway must leave the earlier export as it was, which calls for new bytes to
// reach the final name only when they are complete.
TEST_F(LinearizationExportsTest, AGutenprintExportCutShortKeepsTheOldFiles) {
    loadComplete();
    InstalledWorkspaceService workspace;
    const std::filesystem::path folder = dir.path().toStdString() + "/Baryta";
    std::filesystem::create_directories(folder);
    // Fills the folder with a file under each name the export will use, with contents that tell
    // them apart from one another and from new output.
    std::map<std::string, std::string> old{{"Baryta_ref.quad", "old reference"}};
    for (std::size_t i = 0; i < window->quadData->inkList.size(); ++i) {
        const std::string name =
            gutenprintInkXML((*window->model->quadToSave)[i], window->quadData->inkList[i], "Baryta").channelFileName;
        old[name] = "old " + name;
    }
    for (const auto& [name, bytes] : old) std::ofstream(folder / name, std::ios::binary) << bytes;
    window->userSelectedFolderURL = folder;
    select(9);
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    {
        // The old files are written before this limit and read after its block ends, so it bears
        // on the export alone.
        FileSizeLimit limit(64);  // every file here is longer
        window->saveSelectedExport();
    }
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "can't save xml");
    EXPECT_EQ(alerts->alerts()[1].messageText, "can't save xml referecne quad file");
    for (const auto& [name, bytes] : old) EXPECT_EQ(slurp(folder / name), bytes) << name;
    std::set<std::string> names;
    for (const auto& [name, bytes] : old) names.insert(name);
    EXPECT_EQ(entriesOf(folder), names);  // no temporary left behind
    // The folder is revealed once even though nothing new could be written.
    EXPECT_EQ(workspace->calls().size(), 1u);
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// The files moved into a folder under one name while it was watched.
class RenamesInto {
public:
    // The watch starts here, so the object must exist before the save it is to count. Both a
    // rename to the final name and the closing of a file written in place are noted: a temporary
    // renamed into place counts once, as its own closing carries another name. Non-blocking mode
    // lets count() stop when no events are left.
    explicit RenamesInto(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    // Closing the descriptor also removes its watch.
    ~RenamesInto() { ::close(fd_); }
    int count(const std::string& name) {
        // The buffer is read as inotify_event records, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // An event about the watched folder itself carries no name and has a length of
                // zero.
                if (event->len && name == event->name) ++count_;
                // Records vary in size: the fixed part is followed by len bytes of name with its
                // padding, so the step to the next one must include both.
                at += sizeof(inotify_event) + event->len;
            }
        return count_;
    }

private:
    int fd_;
    // Carries over between calls, since events are used up as they are read; the result is the
    // total since construction.
    int count_ = 0;
};

// Unlike the exports that stay quiet, these two say in an alert that measurements are missing, and
// they do so before either kind of panel opens.
TEST_F(LinearizationExportsTest, ProfileAndProcessFileNeedReadings) {
    for (int tag : {12, 13}) {
        alerts->enqueueResponse(0);
        select(tag);
        window->saveSelectedExport();
    }
    loadComplete();
    // An empty target counts as missing data even though the readings are loaded. Tag 13 is still
    // selected from the loop above.
    window->model->targetCIELab.clear();
    alerts->enqueueResponse(0);
    window->saveSelectedExport();  // the profile, with an empty target
    ASSERT_EQ(alerts->alerts().size(), 3u);
    for (const auto& alert : alerts->alerts()) EXPECT_EQ(alert.messageText, "Failed to Load Measurement Data");
    EXPECT_TRUE(panels->saveRequests().empty());
    EXPECT_TRUE(varnelRuns.empty());
}

TEST_F(LinearizationExportsTest, AQuadProfileSavedThroughTheRIPSaverOpensAsTheInputQuad) {
    loadComplete();
    window->measurementFileNameTextField->setText("Baryta 2.txt");
    const std::filesystem::path out = dir.path().toStdString() + "/Baryta_2.vcp";
    // Replaces the default maker with one that chooses a file. The path is captured by value, and
    // TearDown clears the maker.
    v3LinearizationViewController::varnelRIPSavePanelMaker() = [this, out] {
        return std::make_unique<ScriptedVarnelPanel>(&varnelRuns, out);
    };
    select(13);
    window->saveSelectedExport();
    // The saver proposes the measurement name without its extension and with the space turned into
    // an underscore.
    EXPECT_EQ(varnelRuns, std::vector<std::string>{"Baryta_2"});
    EXPECT_TRUE(panels->saveRequests().empty());  // the saver's panel only
    const VarnelChromeProfile saved = VarnelChromeProfile::decode(slurp(out));
    EXPECT_EQ(saved.kind, VarnelChromeProfile::Kind::quad);
    ASSERT_TRUE(saved.quadCurves);
    // The profile keeps the curves exactly, fractions included.
    EXPECT_EQ(*saved.quadCurves, *window->model->quadToSave);

    auto other = makeWindow();
    panels->enqueueOpenResponse({out});
    other->openQuadFile();
    ASSERT_TRUE(other->quadData);
    // Opening the profile as an input quad rounds to the nearest number, so 1234.6 comes back as
    // 1235, while saving a .quad cuts it to 1234.
    std::vector<std::vector<double>> rounded = *saved.quadCurves;  // a .quad holds whole numbers
    for (auto& curve : rounded)
        for (double& v : curve) v = std::round(v);
    EXPECT_EQ(other->quadData->inputQuadCurveArray, rounded);
    EXPECT_EQ(other->quadData->inkList, window->quadData->inkList);
}

TEST_F(LinearizationExportsTest, ASavedProcessFileIsRefinedAtTheNextIteration) {
    loadComplete();
    window->measurementFileNameTextField->setText("Baryta 2");
    // The process file stores the iteration, and refining it counts one further, hence the 3 in
    // the label below.
    window->model->iteration = 2;
    const std::filesystem::path out = dir.path().toStdString() + "/run.vdn";
    panels->enqueueSaveResponse(out);
    select(12);
    window->saveSelectedExport();
    ASSERT_TRUE(std::filesystem::exists(out));

    auto next = makeWindow();
    // The fixture's helpers work on window, so the new window takes that place, and next keeps the
    // old one alive for the comparison of curves.
    std::swap(window, next);
    loadRamp();
    panels->enqueueOpenResponse({out});
    window->loadCorrectionToRefine();
    EXPECT_EQ(window->refinementStatusLabel->text().toStdString(), "Refining \u201CBaryta 2\u201D \u2014 iteration 3");
    EXPECT_EQ(window->model->baseCorrectionCurve, next->model->correctionCurve->correctionCurveArray);
    settle();
}

// A profile saved straight into the library already stands where its copy would go, so it must be
// written there once and not copied onto itself.
TEST_F(LinearizationExportsTest, ACorrectionProfileSavedIntoTheLibraryIsWrittenOnce) {
    loadComplete();
    window->model->quadToSave.reset();
    const std::filesystem::path library = *profilesFolderURL();
    std::filesystem::create_directories(library);
    const std::filesystem::path link = dir.path().toStdString() + "/Library Link";
    // A second path to the same folder that shares no text with the first, so the two can be
    // matched only by resolving the link.
    std::filesystem::create_directory_symlink(library, link);
    select(13);
    struct Case {
        std::filesystem::path chosen;
        int writes;
    };
    for (const Case& c : {Case{library / "Direct.vcp", 1}, Case{link / "Linked.vcp", 1},
                          Case{dir.path().toStdString() + "/Elsewhere.vcp", 1}}) {
        // A new watch for each case starts the count at zero. It follows the folder itself, so
        // writes made through the link are seen too.
        RenamesInto renames(library);
        panels->enqueueSaveResponse(c.chosen);
        window->saveSelectedExport();
        EXPECT_TRUE(std::filesystem::exists(library / c.chosen.filename())) << c.chosen;
        // Direct.vcp and Linked.vcp are each written by the save itself; for Elsewhere.vcp the one
        // write is the library copy.
        EXPECT_EQ(renames.count(c.chosen.filename()), c.writes) << c.chosen;
    }
    EXPECT_EQ(entriesOf(library), (std::set<std::string>{"Direct.vcp", "Linked.vcp", "Elsewhere.vcp"}));
}

}  // namespace
}  // namespace palomir::testing
