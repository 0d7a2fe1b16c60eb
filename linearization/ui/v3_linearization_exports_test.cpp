#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/quad/quad_curve_installer.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/application_support_folders.h"
#include "imaging/photoshop_cube_lut.h"
#include "linearization/linearization_writers.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_profile_saver.h"

namespace palomir::testing {
namespace {

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppHostEnvironment);

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    bool installRequested() const override { return false; }

private:
    std::vector<std::string>* runs_;
    std::optional<std::filesystem::path> answer_;
};

class LinearizationExportsTest : public LinearizationWindowTest {
protected:
    void SetUp() override {
        LinearizationWindowTest::SetUp();
        updateLinearizationWriters([this](LinearizationWriters& w) {
            w.acvFromLab = [this](const std::vector<CIELab>&) { return record("acv of Lab"); };
            w.acvFromCorrection = [this](const std::vector<double>&, bool) { return record("acv of correction"); };
            w.saveCubeWithPanel = [this](const std::vector<double>&, int) { record("cube of correction"); };
            w.grayRampICC = [this](const std::vector<CIELab>&, const std::string&, int,
                                   const std::optional<std::vector<double>>&) { return record("icc"); };
            w.softProofICC = [this](const std::vector<CIELab>&, bool final, const std::string& name) {
                return record(std::string(final ? "final" : "measured") + " soft proof of " + name);
            };
            w.softProofFileName = [](const std::string& name, bool) { return name + ".icc"; };
        });
        v3LinearizationViewController::varnelRIPSavePanelMaker() = [this] {
            return std::make_unique<ScriptedVarnelPanel>(&varnelRuns, std::nullopt);
        };
    }
    void TearDown() override {
        v3LinearizationViewController::varnelRIPSavePanelMaker() = {};
        LinearizationWindowTest::TearDown();
    }
    std::string record(const std::string& call) {
        calls.push_back(call);
        return "bytes";
    }
    void loadComplete() {
        ASSERT_TRUE(window->loadInputQuadFromFile(write("in.quad", eightInkQuadText())));
        loadRamp(21);
        settle();
        ASSERT_TRUE(window->model->quadToSave);
        ASSERT_TRUE(window->model->correctionCurve);
    }
    void select(int tag) {
        const int index = window->exportTypePopUpMenu->findData(tag);
        if (index >= 0) {
            window->exportTypePopUpMenu->setCurrentIndex(index);
        } else {
            window->exportTypePopUpMenu->addItem("other", tag);
            window->exportTypePopUpMenu->setCurrentIndex(window->exportTypePopUpMenu->count() - 1);
        }
    }
    std::vector<std::string> panelTypes() const {
        std::vector<std::string> types;
        for (const auto& r : panels->saveRequests())
            types.push_back(r.allowedExtensions.empty() ? "" : r.allowedExtensions[0]);
        return types;
    }
    WritersReset writersReset;
    TempHome home;
    std::vector<std::string> calls;
    std::vector<std::string> varnelRuns;
};

TEST_F(LinearizationExportsTest, EveryTagReachesItsExportOnce) {
    loadComplete();
    window->measurementFileNameTextField->setText("wedge.txt");
    const std::filesystem::path folder = dir.path().toStdString() + "/Baryta";
    std::filesystem::create_directories(folder);
    InstalledWorkspaceService workspace;
    struct Case {
        int tag;
        std::vector<std::string> calls, panels;
    };
    const std::vector<Case> cases{
        {0, {}, {"quad"}},
        {1, {}, {"quad"}},
        {2, {"acv of correction"}, {"acv"}},
        {3, {"cube of correction"}, {}},
        {4, {"acv of Lab"}, {"acv"}},
        {5, {}, {"cube"}},
        {6, {"acv of Lab"}, {"acv"}},
        {7, {}, {"cube"}},
        {8, {}, {"txt"}},
        {9, {}, {}},
        {10, {}, {"plmc"}},
        {11, {"icc"}, {"icc"}},
        {12, {}, {"vdn"}},
        {13, {}, {}},
        {14, {"measured soft proof of wedge.txt"}, {"icc"}},
        {15, {"final soft proof of wedge.txt"}, {"icc"}},
        {42, {}, {"quad"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        varnelRuns.clear();
        const std::size_t before = panels->saveRequests().size();
        for (std::size_t i = 0; i < c.panels.size(); ++i) panels->enqueueSaveResponse(std::nullopt);
        window->userSelectedFolderURL = folder;
        select(c.tag);
        window->saveSelectedExport();
        EXPECT_EQ(calls, c.calls) << c.tag;
        std::vector<std::string> types = panelTypes();
        EXPECT_EQ(std::vector<std::string>(types.begin() + static_cast<long>(before), types.end()), c.panels) << c.tag;
        EXPECT_EQ(varnelRuns.size(), c.tag == 13 ? 1u : 0u) << c.tag;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "Baryta_ref.quad"));
    EXPECT_EQ(workspace->calls().size(), 1u);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(LinearizationExportsTest, MissingRequirementsOrTheTypeGuardSaveNothing) {
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) {
        select(tag);
        window->saveSelectedExport();  // no model, no folder: an unscripted panel or alert would fail
    }
    // A model with readings but no input quad: the quad, the component and the folder stay quiet.
    loadRamp(21);
    settle();
    window->userSelectedFolderURL.reset();
    for (int tag : {0, 1, 9, 10}) {
        select(tag);
        window->saveSelectedExport();
    }
    EXPECT_TRUE(panels->saveRequests().empty());
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(LinearizationExportsTest, MeasurementTextNames) {
    for (auto [field, name] : std::vector<std::pair<std::string, std::string>>{{"wedge.txt", "wedge-PLM"},
                                                                               {"ramp.ti3", "ramp-PLM"},
                                                                               {"ramp", "ramp-PLM"},
                                                                               {"a.txt.txt", "a-PLM"},
                                                                               {"a.ti3.txt", "a-PLM"}})
        EXPECT_EQ(v3LinearizationViewController::measurementTextName(field), name) << field;
}

TEST_F(LinearizationExportsTest, TargetSoftProofCubeIsTheTargetsTable) {
    loadComplete();
    const std::filesystem::path out = dir.path().toStdString() + "/target.cube";
    panels->enqueueSaveResponse(out);
    select(7);
    window->saveSelectedExport();
    EXPECT_EQ(slurp(out), PhotoshopCubeLUT(window->model->targetCIELab).outputCube.value_or("?"));
}

TEST_F(LinearizationExportsTest, QuadSavesInstallOnlyWhenAskedAndNameTheirSourcesOnce) {
    loadComplete();
    window->measurementFileNameTextField->setText("M");
    const std::filesystem::path out = dir.path().toStdString() + "/out.quad";
    select(1);
    panels->enqueueSaveResponse(std::nullopt);
    window->saveSelectedExport();
    EXPECT_TRUE(window->quadData->autoInstall);
    select(0);
    for (int i = 0; i < 2; ++i) {
        panels->enqueueSaveResponse(out);
        window->saveSelectedExport();
        EXPECT_FALSE(window->quadData->autoInstall);  // a plain save never installs
    }
    QuadDataFile back;
    std::vector<std::string> lines;
    std::stringstream text(slurp(out));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    back.rawQuadData = lines;
    back.load(lines);
    ASSERT_TRUE(back.inputQuadCurveArray) << slurp(out).substr(0, 400);
    std::vector<std::vector<double>> integers = *window->model->quadToSave;
    for (auto& curve : integers)
        for (double& v : curve) v = std::trunc(v);  // the writer drops the fraction
    EXPECT_EQ(*back.inputQuadCurveArray, integers);
    const std::string all = slurp(out);
    const std::string from = "# Linearized from measurement file: M\n";
    EXPECT_EQ(all.find(from), all.rfind(from));
    EXPECT_NE(all.find(from), std::string::npos);
    EXPECT_NE(all.find("# and input quad file: "), std::string::npos);
}

TEST_F(LinearizationExportsTest, ProcessFileGoesToThePanelAndReplacesTheLibraryCopy) {
    loadComplete();
    window->measurementFileNameTextField->clear();
    const std::filesystem::path library = *profilesFolderURL();
    std::filesystem::create_directories(library);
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
    EXPECT_EQ(files, 2);
}

TEST_F(LinearizationExportsTest, FailedProfileSavesAreReported) {
    loadComplete();
    window->model->quadToSave.reset();  // the correction kind, saved by the window itself
    window->measurementFileNameTextField->setText("Baryta 2.txt");
    LogCapture log;
    const std::filesystem::path missing = dir.path().toStdString() + "/missing/p.vcp";
    panels->enqueueSaveResponse(missing);
    alerts->enqueueResponse(0);
    select(13);
    window->saveSelectedExport();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::critical);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could Not Save Profile");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "The file could not be written to " + missing.string() + ".");
    std::size_t failures = 0;
    for (const auto& line : log.lines())
        failures += line.find("VarnelChromeProfile save failed: ") != std::string::npos;
    EXPECT_EQ(failures, 1u);
    EXPECT_FALSE(std::filesystem::exists(*profilesFolderURL() / "p.vcp"));

    // A number that cannot be written is found before any panel.
    window->model->targetCIELab[1].L = std::numeric_limits<double>::quiet_NaN();
    const std::size_t panelsBefore = panels->saveRequests().size();
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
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
    window->model->quadToSave.reset();
    window->measurementFileNameTextField->setText("Baryta 2.txt");
    const std::filesystem::path out = dir.path().toStdString() + "/Chosen.vcp";
    panels->enqueueSaveResponse(out);
    select(13);
    window->saveSelectedExport();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"vcp"});
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Baryta 2.txt");
    EXPECT_EQ(VarnelChromeProfile::decode(slurp(out)).profileName, "Baryta 2.txt");
    EXPECT_TRUE(std::filesystem::exists(*profilesFolderURL() / "Chosen.vcp"));
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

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

struct RecordingQuadInstaller : QuadCurveInstaller {
    std::vector<std::pair<std::string, std::string>> calls;
    bool installQuadCurve(const std::string& printerFolder, const std::string& curveName) override {
        calls.emplace_back(printerFolder, curveName);
        return true;
    }
};

TEST_F(LinearizationExportsTest, OnlyTheExportForInstallingInstalls) {
    loadComplete();
    const std::filesystem::path root = dir.path().toStdString() + "/QTR";
    const std::filesystem::path printer = root / "quadtone" / "QuadP900";
    std::filesystem::create_directories(printer);
    ::setenv("PALOMIR_QTR_ROOT", root.c_str(), 1);
    auto installer = std::make_shared<RecordingQuadInstaller>();
    registerQuadCurveInstaller(installer);
    std::vector<std::string> posted;
    auto token = NotificationCenter::shared().observe(
        kDidInstallQuadCurve, [&](const std::any& payload) { posted.push_back(std::any_cast<std::string>(payload)); });
    InstalledWorkspaceService workspace;

    select(1);
    panels->enqueueSaveResponse(printer / "warm.quad");
    window->saveSelectedExport();
    MainQueue::drain();
    EXPECT_EQ(panels->saveRequests().back().directory, root / "quadtone");
    EXPECT_EQ(installer->calls, (std::vector<std::pair<std::string, std::string>>{{"QuadP900", "warm"}}));
    EXPECT_EQ(posted, std::vector<std::string>{"warm"});

    // The same input quad saved plainly into the same folder: written, not installed.
    select(0);
    panels->enqueueSaveResponse(printer / "plain.quad");
    window->saveSelectedExport();
    MainQueue::drain();
    EXPECT_TRUE(std::filesystem::exists(printer / "plain.quad"));
    EXPECT_EQ(panels->saveRequests().back().directory, std::nullopt);
    EXPECT_EQ(installer->calls.size(), 1u);
    EXPECT_EQ(posted.size(), 1u);

    registerQuadCurveInstaller(nullptr);
    ::unsetenv("PALOMIR_QTR_ROOT");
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
    window->userSelectedFolderURL = dir.path().toStdString() + "/gone/Baryta";
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    window->saveSelectedExport();
    ASSERT_EQ(alerts->alerts().size(), 3u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "can't save xml");
    EXPECT_EQ(alerts->alerts()[2].messageText, "can't save xml referecne quad file");
    EXPECT_EQ(workspace->calls().size(), 1u);
}

}  // namespace
}  // namespace palomir::testing
