// Correction profiles opened on the print layout and the image's profile menu, on a real
// window with its RIP side, scripted alerts and panels and a temporary home.

#include "printlayout/rip/test_support/rip_side_fixture.h"

#include <sys/stat.h>
#include <QLabel>
#include <QMenu>

#include <fstream>
#include <map>

#include "core/curves/correction_domain.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/refused_files.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_opener.h"
#include "printlayout/rip/correction_file_limits.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "rip/vdn_process_file.h"

namespace palomir {

namespace fake {
// Stands in for the profile library under its registered name.
class ProfileLibraryViewController : public Screen {
    Q_OBJECT
};
}  // namespace fake

namespace {

// Opens profile files of several formats on a print layout and checks where each one lands: on an
// image, as the sheet's default, on the RIP queue, or nowhere with an alert. CorrectionProfileTest
// installs the domain factory and a fake file panel, and open() then builds a window with two
// images and keeps their ids. Tests queue the answers to alerts and panels first, because the
// calls that ask for them finish before returning. They then compare the document, the alert texts
// and the undo names. The later tests reach the same results through the image's profile menu.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;

// The two ramps differ in both length and values, so a reader that swapped the proof and the
// measured colours would fail the comparisons.
const std::vector<CIELab> proof{{95, 0, 2}, {50, 0, 1}, {8, 0, 0}};
const std::vector<CIELab> measured{{94, 0, 3}, {49, 0, 1}};

// An empty optional leaves the field unset in the written file, which lets tests cover a profile
// without a curve and one without a type.
VarnelChromeProfile correction(std::optional<std::vector<double>> curve, std::optional<std::string> type) {
    VarnelChromeProfile p;
    p.profileName = "Warm";
    p.kind = VarnelChromeProfile::Kind::correction;
    p.correctionCurve = std::move(curve);
    p.correctionCurveType = std::move(type);
    p.softProofLab = proof;
    p.measuredLab = measured;
    return p;
}

// The temporary stream closes at the end of its statement, so the file is complete on disk when
// the path is returned. Missing parent folders are made first, which the profile library's folder
// may need.
fs::path write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// Three rows that read as the curve {0, 50, 100}. It names no direction, so tests put a
// CorrectionDomainMarker line in front when they don't want the direction question to appear.
const std::string cube = "TITLE \"warm\"\nLUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n";

class CorrectionProfileTest : public testing::RipSideTest {
protected:
    void SetUp() override {
        RipSideTest::SetUp();
        // Points at a name this fixture doesn't create, so the printer defaults of the account
        // running the tests have no influence.
        ctx.paths.lpoptions = rip.path() / "no-lpoptions";
        fs::create_directories(ctx.paths.quadToneCurvesFolder());
        // Has to come before open(), whose cast to SheetLayoutPLMDomain depends on the layout
        // being built with this factory's domain.
        installSheetLayoutPLMDomainFactory(ctx);
        // The file panel service is shared by the whole process, so the earlier one is kept and
        // put back in TearDown.
        savedPanels_ = FilePanelService::currentShared();
        FilePanelService::setCurrent(panels);
    }
    void TearDown() override {
        FilePanelService::setCurrent(savedPanels_);
        RipSideTest::TearDown();
    }

    // A loaded window with two images, its RIP side.
    void open() {
        layout = openLayout({image("a.tif"), image("b.tif")});
        ASSERT_TRUE(layout);
        domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
        ASSERT_TRUE(domain);
        first = layout->sheetView().document().images.at(0).id;
        second = layout->sheetView().document().images.at(1).id;
    }
    const SheetDocument& document() const { return layout->sheetView().document(); }
    // Throws for an unknown id instead of returning an empty optional; otherwise a check that an
    // image has no profile would also pass when the image itself is gone. The reference points
    // into the live document, so tests call this again after each change.
    const std::optional<TileProfile>& profileOf(const Uuid& id) const {
        for (const auto& image : document().images)
            if (image.id == id) return image.profile;
        throw std::runtime_error("no such image");
    }
    // Joins each alert's message and informative text with " / " in the order shown, so one
    // comparison checks the wording, the count and the order.
    std::vector<std::string> alertTexts() const {
        std::vector<std::string> out;
        for (const auto& alert : alerts->alerts()) out.push_back(alert.messageText + " / " + alert.informativeText);
        return out;
    }
    void setMode(SheetOutputMode mode) {
        layout->sheetView().modifyDocument([&](SheetDocument& d) { d.layout.outputMode = mode; });
    }
    static fs::path library() { return *profilesFolderURL(); }
    // Needs open() to have run, since it goes through the layout's window, and dereferences the
    // cast without a check.
    UndoManager& undo() const { return *qobject_cast<ScreenWindow*>(layout->window())->undoManager(); }

    std::shared_ptr<testing::FakeFilePanelService> panels = std::make_shared<testing::FakeFilePanelService>();
    SheetLayoutViewController* layout = nullptr;
    SheetLayoutPLMDomain* domain = nullptr;
    Uuid first, second;

private:
    std::shared_ptr<FilePanelService> savedPanels_;
};

TEST_F(CorrectionProfileTest, FilesAreTakenByTheirExtensionWhateverItsCase) {
    open();
    layout->openExternalFile(image("X.PSD", 40, 30));
    // An image arrives through the event loop, so the test waits for the third one. The lookup
    // tables further down are checked directly after the call, without waiting.
    testing::processEventsUntil([&] { return document().images.size() == 3; });
    EXPECT_EQ(document().images.size(), 3u);

    layout->sheetView().selectImage(first);
    write(folder / "Y.CUBE", CorrectionDomainMarker::line(CorrectionDomain::negative) + cube);
    layout->openExternalFile(folder / "Y.CUBE");
    ASSERT_TRUE(profileOf(first));
    EXPECT_EQ(profileOf(first)->name, "Y");
    EXPECT_TRUE(alerts->alerts().empty());

    // An extension that names no known format still goes to the lookup table reader, whose
    // complaint about the missing size line becomes the alert's reason.
    write(folder / "z.txt", "not a lookup table");
    alerts->enqueueButton("OK");
    layout->openExternalFile(folder / "z.txt");
    EXPECT_EQ(alertTexts(),
              std::vector<std::string>{"Can't read profile / Could not read a correction curve from that file. The "
                                       "file has no LUT_1D_SIZE or LUT_3D_SIZE line, so it is not a lookup table."});
}

TEST_F(CorrectionProfileTest, ACubeThatGivesNoCurveIsRefusedNamingTheLine) {
    open();
    layout->sheetView().selectImage(first);
    // A 3-D table reads as its grey axis and is taken; a shaper before it is refused, and so
    // is a value no table holds.
    std::string grade = "LUT_3D_SIZE 2\n";
    // A table of size 2 has 2 × 2 × 2 = 8 rows. Row 0 is the black corner and row 7 the white one,
    // so the grey axis reads 0.1 and 0.9, or {10, 90} in percent. The six rows between are
    // coloured on purpose: using one of them would change the curve.
    for (int k = 0; k < 8; ++k) grade += k == 7 ? "0.9 0.9 0.9\n" : (k == 0 ? "0.1 0.1 0.1\n" : "0.5 0.4 0.3\n");
    write(folder / "Grade.cube", CorrectionDomainMarker::line(CorrectionDomain::negative) + grade);
    layout->openExternalFile(folder / "Grade.cube");
    ASSERT_TRUE(profileOf(first));
    EXPECT_EQ(profileOf(first)->curve, (std::vector<double>{10, 90}));
    EXPECT_TRUE(alerts->alerts().empty());

    write(folder / "Shaper.cube", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + grade.substr(14));
    write(folder / "Wild.cube", "LUT_1D_SIZE 2\n0 0 0\n704.3 704.3 704.3\n");
    for (const char* name : {"Shaper.cube", "Wild.cube"}) {
        alerts->enqueueButton("OK");
        layout->openExternalFile(folder / name);
    }
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{
                                "Can't read profile / Could not read a correction curve from that file. The file "
                                "holds a shaper table (Line 1) before a 3-D table (Line 2); a correction curve cannot "
                                "be read from the two together.",
                                "Can't read profile / Could not read a correction curve from that file. Line 3 holds "
                                "the value 704.3, outside the 0 to 1 that a table\u2019s rows hold."}));
    // Both refusals leave the curve from Grade.cube on the image, so a failed read doesn't clear
    // the profile that was there.
    EXPECT_EQ(profileOf(first)->curve, (std::vector<double>{10, 90}));
}

TEST_F(CorrectionProfileTest, EachFormatGivesItsProfile) {
    open();
    // One object is changed and written three times, so each file inherits what was set before it.
    // Smoothed.vdn still has the first file's curve and target, and Empty.vdn differs from it by
    // its empty curve alone.
    VDNProcessFile vdn;
    vdn.correctionCurveType = "Positive";
    vdn.correctionCurveArray = std::vector<double>{0, 40, 100};
    vdn.targetCIELab = proof;
    const auto vdnFile = write(folder / "Process.vdn", *vdn.jsonData());
    // Written in lower case here and capitalised above; both spellings have to be understood.
    vdn.correctionCurveType = "negative";
    vdn.smoothedMeasurements = measured;
    const auto vdnNegative = write(folder / "Smoothed.vdn", *vdn.jsonData());
    vdn.correctionCurveArray = std::vector<double>{};
    const auto vdnEmpty = write(folder / "Empty.vdn", *vdn.jsonData());
    const auto cubeFile = write(folder / "Lut.cube", CorrectionDomainMarker::line(CorrectionDomain::positive) + cube);

    // readCorrectionFile returns the profile without assigning it or asking where it goes, so no
    // alert answers are queued for these reads.
    auto profile = domain->readCorrectionFile(vdnFile);
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile, (TileProfile{{0, 40, 100}, "Process", ProcessKind::positive, SoftProofRamps{{}, proof}}));
    profile = domain->readCorrectionFile(vdnNegative);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->processKind, ProcessKind::negative);
    EXPECT_EQ(profile->ramps, (SoftProofRamps{measured, proof}));
    // An empty curve counts as no curve: the file is readable, yet it gives no profile.
    EXPECT_FALSE(domain->readCorrectionFile(vdnEmpty));
    profile = domain->readCorrectionFile(cubeFile);
    ASSERT_TRUE(profile);
    // The marker's direction goes into curveDomain and leaves the process kind negative. The two
    // are separate values, and a table also keeps its file's URL. The rows 0, 0.5 and 1 become 0,
    // 50 and 100.
    EXPECT_EQ(*profile, (TileProfile{{0, 50, 100},
                                     "Lut",
                                     ProcessKind::negative,
                                     std::nullopt,
                                     std::nullopt,
                                     CorrectionDomain::positive,
                                     URL::fileURL(cubeFile)}));

    // .vcp correction profiles: the type decides the process kind, an absent type is negative.
    for (const auto& [type, kind] : std::vector<std::pair<std::optional<std::string>, ProcessKind>>{
             {"Positive", ProcessKind::positive}, {std::nullopt, ProcessKind::negative}}) {
        // Both rounds write the same path, so the second replaces the first file and its result
        // has to come from a new read.
        const auto file = write(folder / "Toner.vcp", *correction(std::vector<double>{0, 60, 100}, type).jsonData());
        alerts->enqueueButton("This Image");
        domain->openCorrectionProfile(file, second);
        ASSERT_TRUE(profileOf(second));
        EXPECT_EQ(*profileOf(second), (TileProfile{{0, 60, 100}, "Toner", kind, SoftProofRamps{measured, proof}}));
    }
}

TEST_F(CorrectionProfileTest, ACubeWithoutMarkerAsksItsDirectionOnce) {
    open();
    const auto file = write(folder / "Photoshop.cube", cube);
    alerts->enqueueButton("Applied to the Positive");
    domain->openCorrectionProfile(file, first);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Which way was this curve built?");
    EXPECT_EQ(alerts->alerts()[0].buttons,
              (std::vector<std::string>{"Applied to the Negative", "Applied to the Positive"}));
    EXPECT_EQ(profileOf(first)->curveDomain, CorrectionDomain::positive);
    EXPECT_EQ(CorrectionDomainMemory::storedDomains().at(CorrectionDomainMemory::key(file)), "positive");

    // No answer is queued for this second opening. The direction stored under the file's key is
    // used, so the alert count stays at one although the target is another image.
    domain->openCorrectionProfile(file, second);
    EXPECT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(profileOf(second)->curveDomain, CorrectionDomain::positive);
}

TEST_F(CorrectionProfileTest, ACorrectionProfileAsksWhereItGoesAndSwitchesToNegativeFilm) {
    open();
    const auto file = write(folder / "Toner.vcp", *correction(std::vector<double>{0, 60, 100}, "negative").jsonData());
    setMode(SheetOutputMode::qtrPositive);
    alerts->enqueueButton("Cancel");
    domain->openCorrectionProfile(file, first);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Apply Correction Profile");
    EXPECT_EQ(alerts->alerts()[0].buttons, (std::vector<std::string>{"This Image", "Whole Sheet", "Cancel"}));
    EXPECT_FALSE(profileOf(first));
    // Cancelling changes nothing, and that includes the output mode. The switch to negative film
    // happens after the choice, not when the file is read.
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::qtrPositive);

    alerts->enqueueButton("Whole Sheet");
    domain->openCorrectionProfile(file, first);
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::negativeFilm);
    ASSERT_TRUE(document().defaultProfile);
    EXPECT_EQ(document().defaultProfile->name, "Toner");
    EXPECT_FALSE(profileOf(first));

    // Without a curve the question comes first, then the refusal.
    const auto bare = write(folder / "Bare.vcp", *correction(std::nullopt, std::nullopt).jsonData());
    alerts->enqueueButton("This Image");
    alerts->enqueueButton("OK");
    domain->openCorrectionProfile(bare, first);
    // The four alerts are the cancelled question, the answered one, then the question and the
    // refusal for Bare.vcp, so index 3 is the refusal.
    ASSERT_EQ(alerts->alerts().size(), 4u);
    EXPECT_EQ(alerts->alerts()[3].messageText, "Can't use profile");
    EXPECT_EQ(alerts->alerts()[3].informativeText, "This VarnelChrome profile has no correction curve.");
    EXPECT_FALSE(profileOf(first));
}

TEST_F(CorrectionProfileTest, WithoutAnImageAFileBecomesTheSheetDefault) {
    open();
    setMode(SheetOutputMode::positivePrint);
    const auto file = write(folder / "Lut.cube", CorrectionDomainMarker::line(CorrectionDomain::negative) + cube);
    layout->sheetView().selectImage(std::nullopt);
    // setMode may have left undo steps for the sheet view. Clearing them gives a known name to
    // compare with, and the unchanged name afterwards shows that setting the default adds no undo
    // step on top.
    undo().removeAllActions(&layout->sheetView());
    const std::string lastStep = undo().undoActionName();
    layout->openExternalFile(file);
    ASSERT_TRUE(document().defaultProfile);
    EXPECT_EQ(document().defaultProfile->name, "Lut");
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::negativeFilm);
    EXPECT_EQ(undo().undoActionName(), lastStep);

    // The profile library's way in: a positive correction profile for the whole sheet.
    const auto toner = write(folder / "Toner.vcp", *correction(std::vector<double>{0, 60, 100}, "Positive").jsonData());
    // With no image selected, "This Image" has nothing to apply to, and the profile becomes the
    // sheet's default all the same.
    alerts->enqueueButton("This Image");
    dynamic_cast<PrintLayoutCorrectionOpening&>(*layout).openCorrectionProfile(toner);
    EXPECT_EQ(document().defaultProfile->name, "Toner");
    EXPECT_EQ(document().defaultProcessKind, ProcessKind::positive);
    EXPECT_FALSE(profileOf(first));
}

TEST_F(CorrectionProfileTest, UnreadableFilesAreRefusedAtOnce) {
    open();
    const SheetDocument before = document();
    const auto fifo = folder / "f.vcp";
    // Opening a FIFO for reading normally blocks until something opens it for writing, which never
    // happens here. A reader that didn't check the file's type first would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int i = 0; i < 3; ++i) alerts->enqueueButton("OK");
    domain->openCorrectionProfile(fifo, first);
    // This is valid JSON but an array, so it gets past the parser and has to be refused because it
    // isn't a profile object.
    write(folder / "junk.vcp", "[1, 2]");
    domain->openCorrectionProfile(folder / "junk.vcp", first);

    PLMInkComponent component;
    // The component names an ink but holds no quad rows, so there is no curve to send to the
    // queue.
    component.inkList = {"# K Curve"};
    const auto emptyQuad = write(folder / "Empty.plmc", *encode(component, JsonLayout::compact));
    domain->openCorrectionProfile(emptyQuad, first);
    const std::string vcpText = "Can't read profile / Could not read a VarnelChrome profile from that file.";
    // What kept a file unread is said as the reason.
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Can't read profile / \u201cf.vcp\u201d is not a regular file, "
                                                      "so it cannot be opened.",
                                                      vcpText,
                                                      "Can't read profile / Could not read a quad curve from that "
                                                      ".plmc file."}));
    EXPECT_EQ(document(), before);
}

TEST_F(CorrectionProfileTest, TooLargeCorrectionFilesAreCalledTooLarge) {
    open();
    const SheetDocument before = document();
    std::vector<std::string> expected;
    for (const char* extension : {"cube", "vdn"}) {
        // The size limit is passed in so that the helper's huge file goes past the same bound the
        // reader applies. That bound is 64 × 1024 × 1024 = 67108864 bytes, shown in the alert as
        // 64 MiB.
        const auto files = testing::makeRefusedFiles(folder.path(), extension, correctionFileSizeLimit);
        // The order matters: the expected texts are built as huge, zero, pipe for each extension,
        // giving six alerts in all.
        for (const auto& file : {files.huge, files.zero, files.fifo}) {
            alerts->enqueueButton("OK");
            domain->openCorrectionProfile(file, first);
        }
        const std::string ext = extension;
        expected.push_back("Can't read profile / \u201chuge." + ext +
                           "\u201d is larger than 64 MiB, too large for a file of this kind, so it was not opened.");
        for (const char* name : {"zero.", "pipe."})
            expected.push_back("Can't read profile / \u201c" + std::string(name) + ext +
                               "\u201d is not a regular file, so it cannot be opened.");
    }
    EXPECT_EQ(alertTexts(), expected);
    EXPECT_EQ(document(), before);
}

TEST_F(CorrectionProfileTest, QuadProfilesGoToTheQueueUnderTheirNames) {
    open();
    // No curve folder is made for this printer, so it isn't a RIP queue and the profile ends in a
    // request to select one.
    layout->printInfo().printerName = "Plain_Printer";
    // A component's rows of two values give no soft-proof colours.
    PLMInkComponent component;
    component.inkList = {"# K Curve"};
    component.quad = {std::vector<double>(256, 100)};
    component.lab = {{90, 0}, {50, 1}};
    const auto plmc = write(folder / "Sepia Toner.plmc", *encode(component, JsonLayout::compact));
    alerts->enqueueButton("OK");
    domain->openCorrectionProfile(plmc, first);
    // The queue's profile name comes from the file name with the space turned into an underscore.
    // The second file below shows the same: its stored name "Ignored" isn't used.
    EXPECT_EQ(domain->qtrProfileName(), "Sepia_Toner");
    EXPECT_TRUE(domain->latestPredictorTarget().empty());
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::qtrPositive);
    // A single alert also shows that a quad profile skips the question about image or sheet, since
    // it goes to the queue.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Select the RIP printer");

    VarnelChromeProfile quad;
    quad.profileName = "Ignored";
    quad.kind = VarnelChromeProfile::Kind::quad;
    quad.softProofLab = proof;
    alerts->enqueueButton("OK");
    domain->openCorrectionProfile(write(folder / "Cold Tone.vcp", *quad.jsonData()), first);
    EXPECT_EQ(domain->qtrProfileName(), "Cold_Tone");
    // The profile's soft-proof colours replace the empty target left by the component before it.
    EXPECT_EQ(domain->latestPredictorTarget(), proof);
}

// ---- The menu

TEST_F(CorrectionProfileTest, MenuActionsMoveTheCheckMark) {
    open();
    // Builds the items anew at each call, so it reflects the document as it is now. A title that
    // isn't found also gives off, so the checks for on are the ones that prove an item exists.
    const auto state = [&](const std::string& title) {
        for (const auto& item : domain->profileMenuItems(first))
            if (item.title == title) return item.state;
        return ProfileMenuState::off;
    };
    // Showing the menu sets the image its actions work on. That target outlasts the menu: the
    // actions below run after it has closed and still reach the first image.
    ASSERT_TRUE(domain->showProfileMenu(first, layout->imageList().rowController(first).assignProfileButton.data()));
    ASSERT_TRUE(domain->profileMenu());
    EXPECT_EQ(domain->profileMenuTargetID(), first);
    EXPECT_EQ(state(useSheetDefaultTitle), ProfileMenuState::on);
    domain->profileMenu()->close();

    domain->performProfileMenuAction(ProfileMenuAction::noCorrection, std::nullopt);
    // "None" is a real profile with an empty curve, so it keeps a sheet default from applying.
    // Choosing the sheet default removes the image's profile instead.
    EXPECT_EQ(profileOf(first), (TileProfile{{}, "None", ProcessKind::negative}));
    EXPECT_EQ(state(noCorrectionTitle), ProfileMenuState::on);
    EXPECT_EQ(state(useSheetDefaultTitle), ProfileMenuState::off);
    EXPECT_EQ(undo().undoActionName(), "Assign Profile");

    domain->performProfileMenuAction(ProfileMenuAction::useSheetDefault, std::nullopt);
    EXPECT_FALSE(profileOf(first));
    EXPECT_EQ(state(useSheetDefaultTitle), ProfileMenuState::on);
    EXPECT_EQ(state(noCorrectionTitle), ProfileMenuState::off);

    // Both images selected: the profile reaches both in one step.
    layout->sheetView().setSelection({first, second}, first);
    domain->performProfileMenuAction(ProfileMenuAction::noCorrection, std::nullopt);
    EXPECT_TRUE(profileOf(second));
    EXPECT_EQ(undo().undoActionName(), "Assign Profiles");
}

TEST_F(CorrectionProfileTest, LibraryEntriesApplyToTheImageOrTheSheet) {
    open();
    const auto toner =
        write(library() / "Toner.vcp", *correction(std::vector<double>{0, 60, 100}, "negative").jsonData());
    // Reading the library must neither wait on this FIFO nor list it, so the titles below show
    // Toner as the one entry.
    ASSERT_EQ(mkfifo((library() / "f.vcp").c_str(), 0600), 0);
    std::vector<std::string> titles;
    for (const auto& item : domain->profileMenuItems(first)) titles.push_back(item.separator ? "---" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{profileLibraryHeading, "Toner", "---", chooseProfileTitle,
                                                manageLibraryTitle, "---", noCorrectionTitle, useSheetDefaultTitle}));

    // No button is needed; the call serves to make the first image the target of the actions that
    // follow.
    domain->showProfileMenu(first, nullptr);
    domain->performProfileMenuAction(ProfileMenuAction::libraryPresetForTile, toner);
    EXPECT_EQ(profileOf(first)->name, "Toner");
    domain->performProfileMenuAction(ProfileMenuAction::libraryPresetForSheet, toner);
    EXPECT_EQ(document().defaultProfile->name, "Toner");
    // A file gone meanwhile does nothing and says nothing.
    domain->performProfileMenuAction(ProfileMenuAction::libraryPresetForTile, library() / "Gone.vcp");
    // Library entries are applied without the question about image or sheet, because the menu
    // action already says which is meant. The missing file is silent as well.
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(CorrectionProfileTest, EveryItemThatIsOnShowsTheSameMark) {
    open();
    const auto toner =
        write(library() / "Toner.vcp", *correction(std::vector<double>{0, 60, 100}, "negative").jsonData());
    ASSERT_TRUE(domain->showProfileMenu(first, nullptr));
    domain->performProfileMenuAction(ProfileMenuAction::libraryPresetForTile, toner);
    // The marks are set when a menu is built, so it is closed and shown again after the profile
    // has been assigned.
    domain->profileMenu()->close();
    ASSERT_TRUE(domain->showProfileMenu(first, nullptr));
    ASSERT_TRUE(domain->profileMenu());
    // The image's own profile is on as a submenu ("Toner") and, having a curve, as "Choose Profile…",
    // a plain item: both carry the one drawn mark, and no item draws the style's check box.
    std::map<std::string, QImage> marks;
    // The lambda gets itself as a parameter in order to descend into submenus. Its stated return
    // type is needed, because a deduced one isn't known yet at the inner call.
    const auto visit = [&](QMenu& menu, const auto& self) -> void {
        for (QAction* action : menu.actions()) {
            EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
            if (!action->icon().isNull())
                marks[action->text().trimmed().toStdString()] = action->icon().pixmap(16, 16).toImage();
            if (action->menu()) self(*action->menu(), self);
        }
    };
    visit(*domain->profileMenu(), visit);
    domain->profileMenu()->close();
    // Both keys are checked before they are used with operator[], which would add an empty image
    // for a missing key, and two empty images compare equal.
    ASSERT_TRUE(marks.count("Toner")) << marks.size();
    ASSERT_TRUE(marks.count(chooseProfileTitle)) << marks.size();
    EXPECT_EQ(marks["Toner"], marks[chooseProfileTitle]);
}

TEST_F(CorrectionProfileTest, ChooseSelectsTheImageAloneAndNotesTheFile) {
    open();
    const auto file = write(folder / "Lut.cube", CorrectionDomainMarker::line(CorrectionDomain::negative) + cube);
    // Both images are selected, with the second as the leading one, while the menu belongs to the
    // first. Choosing a file has to narrow the selection to the first, or the second would get the
    // profile too.
    layout->sheetView().setSelection({first, second}, second);
    domain->showProfileMenu(first, nullptr);
    panels->enqueueOpenResponse({file});
    domain->performProfileMenuAction(ProfileMenuAction::choose, std::nullopt);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Choose a profile (.vcp, .cube, .vdn, .plmc)");
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, (std::vector<std::string>{"vcp", "cube", "vdn", "plmc"}));
    EXPECT_EQ(panels->openRequests()[0].directory, profilesFolderURL());
    EXPECT_EQ(layout->sheetView().selectedIDs(), std::set<Uuid>{first});
    EXPECT_EQ(profileOf(first)->name, "Lut");
    EXPECT_FALSE(profileOf(second));
    EXPECT_EQ(RecentDocuments::shared().recentDocuments().front(), file);

    // An empty answer is a cancelled panel, and the profile chosen before stays.
    panels->enqueueOpenResponse({});
    domain->performProfileMenuAction(ProfileMenuAction::choose, std::nullopt);
    EXPECT_EQ(profileOf(first)->name, "Lut");
}

TEST_F(CorrectionProfileTest, ManageLibraryOpensTheLibraryWhenItIsRegistered) {
    open();
    domain->performProfileMenuAction(ProfileMenuAction::manageLibrary, std::nullopt);
    // With no screen registered under the library's name, the action does nothing and no window
    // appears.
    EXPECT_EQ(WindowOpener::shared().findWindow("ProfileLibraryViewController"), nullptr);

    ScreenFactory::shared().add({"ProfileLibraryScene", "ProfileLibraryViewController", "ProfileLibraryViewController",
                                 [] { return std::make_unique<fake::ProfileLibraryViewController>(); }});
    domain->performProfileMenuAction(ProfileMenuAction::manageLibrary, std::nullopt);
    EXPECT_NE(WindowOpener::shared().findWindow("ProfileLibraryViewController"), nullptr);
    // The factory is shared by the whole process, so the registration is taken back; otherwise the
    // first half of this test would depend on what ran before it.
    ScreenFactory::shared().remove("ProfileLibraryScene", "ProfileLibraryViewController");
}

TEST_F(CorrectionProfileTest, TheRowButtonOpensTheMenuForItsImage) {
    open();
    // click() returns while the menu is still open, so the test can look at the menu and trigger
    // one of its actions.
    layout->imageList().rowController(second).assignProfileButton->click();
    ASSERT_TRUE(domain->profileMenu());
    EXPECT_TRUE(domain->profileMenu()->isVisible());
    EXPECT_EQ(domain->profileMenuTargetID(), second);
    // Its actions reach the image, though the list's rows are rebuilt meanwhile.
    QAction* none = nullptr;
    for (QAction* action : domain->profileMenu()->actions())
        if (action->text() == noCorrectionTitle) none = action;
    ASSERT_TRUE(none);
    none->trigger();
    domain->profileMenu()->close();
    EXPECT_EQ(profileOf(second), (TileProfile{{}, "None", ProcessKind::negative}));
    // The list rebuilds its rows through the event loop, so the button is looked up again
    // afterwards. One kept from before could belong to a row that is gone.
    QApplication::processEvents();
    EXPECT_EQ(layout->imageList().rowController(second).assignProfileButton->text().toStdString(), "None \u25be");
}

}  // namespace
}  // namespace palomir

#include "correction_profiles_test.moc"
