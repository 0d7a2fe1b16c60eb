/*
 * Checks image editing in a layout window, from the naming and prompt rules up to whole windows.
 * The window tests run against fake alerts, fake file panels and a fake editor screen. Answers are
 * queued before the action that asks for them, then the requests, the document and the written
 * files are compared. Copies are rendered as a job, so those tests run the event loop until the
 * job ends. Windows are deleted by deferred events, so a test sends these itself before it expects
 * a pointer to be null.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QLabel>
#include <QTest>
#include <fstream>

#include "platform/foundation/process_runner.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_opener.h"
#include "printlayout/window/edited_copies.h"
#include "sheet/image_editor_intake.h"
#include "sheet/sheet_renderer.h"

namespace palomir {
namespace {

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// What the layout hands the editor, and the editor's way back.
struct EditorLog {
    int openings = 0;
    bool previewShown = false;
    ImageEdits initialEdits;
    std::optional<SoftProofRamps> ramps;
    // Kept after the opening, so a test can play the editor and send edits back at a moment of its
    // choice, even once the image has been deleted.
    std::function<void(const ImageEdits&)> onChange;
};

// Writes what it is given into a log that belongs to the fixture. The log is held by reference, so
// the record outlasts the screen, and several openings add up in one counter.
class FakeEditor : public Screen, public ImageEditorIntake {
public:
    explicit FakeEditor(EditorLog& log) : log_(log) {}
    void prepareForOpening(Image sourcePreview, ImageEdits initialEdits, std::optional<SoftProofRamps> ramps,
                           std::function<void(const ImageEdits&)> onChange) override {
        ++log_.openings;
        // Only whether the preview has any width is recorded; the picture itself is not kept.
        log_.previewShown = sourcePreview.width() > 0;
        log_.initialEdits = std::move(initialEdits);
        log_.ramps = std::move(ramps);
        log_.onChange = std::move(onChange);
    }
    // Ramps sent after the opening are ignored, so the log keeps those given to prepareForOpening.
    void setRamps(std::optional<SoftProofRamps>) override {}

private:
    EditorLog& log_;
};

// Puts a fake file panel service and a fake editor screen in place of the shared ones for the
// length of one test. Both are process-wide, so TearDown has to undo them or they would leak into
// the next test.
class ImageEditingTest : public testing::PrintLayoutTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the replacements below live
        // wholly within its lifetime.
        PrintLayoutTest::SetUp();
        savedPanels_ = FilePanelService::currentShared();
        FilePanelService::setCurrent(panels);
        // The factory function captures this fixture, so the entry must be gone before the fixture
        // is destroyed. Each call makes a new screen on the same `editor` log.
        ScreenFactory::shared().add({"ImageEditorScene", "ImageEditorViewController", "FakeEditor",
                                     [this] { return std::make_unique<FakeEditor>(editor); }, "Edit Image",
                                     QSize(720, 640)});
    }
    void TearDown() override {
        ScreenFactory::shared().remove("ImageEditorScene", "ImageEditorViewController");
        FilePanelService::setCurrent(savedPanels_);
        PrintLayoutTest::TearDown();
    }

    // Changes the document directly, without opening the editor. A brightness other than zero is
    // enough for the image to count as edited.
    static void edit(SheetLayoutViewController& layout, std::size_t index, double brightness) {
        layout.sheetView().modifyDocument([&](SheetDocument& d) { d.images[index].edits.brightness = brightness; });
    }
    // A QPointer passed here turns into null once its window is deleted, so a deleted layout reads
    // as closed instead of crashing the test.
    static bool isOpen(SheetLayoutViewController* layout) { return layout && layout->window()->isVisible(); }
    // Runs the event loop until the layout's render has ended. It dereferences the layout each
    // time round, so it suits only jobs that leave the window open.
    static bool waitForRenderToEnd(SheetLayoutViewController& layout) {
        return testing::processEventsUntil([&] { return !layout.printRoad().isRendering(); });
    }

    EditorLog editor;
    std::shared_ptr<testing::FakeFilePanelService> panels = std::make_shared<testing::FakeFilePanelService>();
    testing::TempDir out;

private:
    std::shared_ptr<FilePanelService> savedPanels_;
};

TEST(EditedCopyPaths, TakeTheFirstFreeNameInOrder) {
    const std::filesystem::path folder = "/out";
    const std::set<std::filesystem::path> existing{"/out/portrait-edited.tif", "/out/portrait-edited-2.tif"};
    // Stands in for the disk, so the naming rule is tested without creating a file.
    const auto exists = [&](const std::filesystem::path& p) { return existing.count(p) > 0; };
    struct Case {
        std::vector<std::filesystem::path> sources;
        std::vector<std::filesystem::path> expected;
    };
    // In turn: two names already on disk push the copy to "-3"; two sources with one stem must not
    // share a file; a clash between the first and third source leaves the second's numbering
    // alone; and only the last extension is cut off.
    const Case cases[] = {
        {{"/in/portrait.tif"}, {"/out/portrait-edited-3.tif"}},
        {{"/a/x.jpg", "/b/x.png"}, {"/out/x-edited.tif", "/out/x-edited-2.tif"}},
        {{"/a/y.tiff", "/b/portrait.psd", "/c/y.tif"},
         {"/out/y-edited.tif", "/out/portrait-edited-3.tif", "/out/y-edited-2.tif"}},
        {{"/a/two.dots.tif"}, {"/out/two.dots-edited.tif"}},
    };
    for (const Case& c : cases) EXPECT_EQ(editedCopyPaths(folder, c.sources, exists), c.expected);
}

TEST(CloseLayoutAlert, AsksAfterTheEditedImages) {
    // No images means no question.
    EXPECT_FALSE(closeLayoutAlert(0, 0));
    struct Case {
        std::size_t images, edited;
        std::string message;
        std::vector<std::string> buttons;
    };
    // Each row gives the image count, the edited count, and the expected question and buttons. One
    // edited image of two takes the singular wording, three of three the plural with the number in
    // it.
    const Case cases[] = {
        {2, 0, "Close this layout?", {"Close", "Cancel"}},
        {2, 1, "Save a copy of your edited image?", {"Save Edited Copy\u2026", "Discard Edits and Close", "Cancel"}},
        {3,
         3,
         "Save copies of your 3 edited images?",
         {"Save Edited Copies\u2026", "Discard Edits and Close", "Cancel"}},
    };
    for (const Case& c : cases) {
        // The alert is optional, so it is asserted to exist before its fields are read.
        const auto alert = closeLayoutAlert(c.images, c.edited);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->style, AlertStyle::warning);
        EXPECT_EQ(alert->messageText, c.message);
        EXPECT_EQ(alert->buttons, c.buttons);
    }
    EXPECT_EQ(closeLayoutAlert(1, 0)->informativeText,
              "The sheet arrangement will be discarded. Printed jobs are already recorded in Print History.");
    EXPECT_EQ(closeLayoutAlert(1, 1)->informativeText,
              "The tonal edits exist only in this layout \u2014 the original files are never altered. Save edited "
              "copies as new files now, or the edits are discarded with the sheet.");
    EXPECT_EQ(failedCopiesText({"a.tif", "b.png"}),
              "Failed: a.tif, b.png\n\nThe layout stays open so the edits are not lost.");
}

TEST_F(ImageEditingTest, ClosePromptsFollowTheEdits) {
    // An empty sheet closes without a word.
    QPointer<SheetLayoutViewController> layout = openLayout();
    ASSERT_TRUE(layout);
    layout->window()->close();
    EXPECT_TRUE(alerts->alerts().empty());
    // The closed window is deleted by a DeferredDelete event. Sending those events now makes the
    // deletion happen here, so the QPointer can be checked on the next line.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layout.isNull());

    // Identity levels and an empty curve count as unedited.
    layout = openLayout({image("a.tif"), image("b.tif"), image("c.tif")});
    ASSERT_TRUE(layout);
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.images[0].edits.levels = Levels{0, 1, 1, 0, 1};
        d.images[1].edits.toneCurve = std::vector<PointD>{};
    });
    // The prompt is answered inside close(), so the answer has to be queued first.
    alerts->enqueueButton("Cancel");
    layout->window()->close();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts().back().messageText, "Close this layout?");
    EXPECT_TRUE(isOpen(layout));

    // One edited image among three is enough to change the prompt from closing to saving, in its
    // singular form.
    edit(*layout, 2, 0.2);
    alerts->enqueueButton("Cancel");
    layout->window()->close();
    EXPECT_EQ(alerts->alerts().back().buttons.front(), "Save Edited Copy\u2026");
    EXPECT_TRUE(isOpen(layout));

    // With the third image edited above, these two bring the count to three. The negative
    // brightness counts as an edit too.
    edit(*layout, 0, 0.1);
    edit(*layout, 1, -0.1);
    alerts->enqueueButton("Cancel");
    layout->window()->close();
    EXPECT_EQ(alerts->alerts().back().messageText, "Save copies of your 3 edited images?");
    EXPECT_TRUE(isOpen(layout));

    // A cancelled folder panel writes nothing and keeps the window.
    alerts->enqueueButton("Save Edited Copies\u2026");
    // An empty response stands for a cancelled panel.
    panels->enqueueOpenResponse({});
    layout->window()->close();
    // Stops the test if no panel was asked for, since the next line takes a reference to the first
    // request.
    ASSERT_EQ(panels->openRequests().size(), 1u);
    const OpenPanelRequest& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Choose a Folder for the Edited Copies");
    EXPECT_EQ(request.prompt, "Save Copies");
    EXPECT_FALSE(request.canChooseFiles);
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_TRUE(request.canCreateDirectories);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_TRUE(isOpen(layout));
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));

    // The second button drops the edits, so the window closes although three images are still
    // edited.
    alerts->enqueueButton("Discard Edits and Close");
    layout->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layout.isNull());
}

TEST_F(ImageEditingTest, SavingCopiesOnCloseRunsAsAJobAndClosesOnlyWhenAllWereWritten) {
    QPointer<SheetLayoutViewController> layout = openLayout({image("a.tif"), image("b.tif")});
    ASSERT_TRUE(layout);
    edit(*layout, 0, 0.2);
    edit(*layout, 1, 0.3);
    std::filesystem::create_directory(out / "one");
    alerts->enqueueButton("Save Edited Copies\u2026");
    panels->enqueueOpenResponse({out / "one"});
    layout->window()->close();
    // The copies are written on the render queue; meanwhile the window stays and refuses to close,
    // saying that it is finishing the close itself (a quit waits for it).
    EXPECT_TRUE(layout->printRoad().isRendering());
    EXPECT_FALSE(layout->windowShouldClose());
    EXPECT_TRUE(layout->isFinishingClose());
    // A successful job closes the window, which may be deleted while events run. The null check
    // therefore comes first, before the layout is dereferenced.
    ASSERT_TRUE(testing::processEventsUntil([&] { return layout.isNull() || !layout->printRoad().isRendering(); }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layout.isNull());
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "one" / "a-edited.tif"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "one" / "b-edited.tif"));
    // The save question is the only alert: once the copies are written, the window closes without
    // asking again.
    EXPECT_EQ(alerts->alerts().size(), 1u);

    // A copy that cannot be rendered (its source went away) keeps the window open.
    const auto c = image("c.tif");
    layout = openLayout({c, image("d.tif")});
    ASSERT_TRUE(layout);
    edit(*layout, 0, 0.2);
    edit(*layout, 1, 0.3);
    // The file goes away after the layout has taken the image in, so the failure arises while the
    // copy is being made and not on opening.
    std::filesystem::remove(c);
    std::filesystem::create_directory(out / "two");
    alerts->enqueueButton("Save Edited Copies\u2026");
    panels->enqueueOpenResponse({out / "two"});
    // Answers the failure alert that comes when the job ends. It is queued behind the answer to
    // the save question, in the order the two alerts appear.
    alerts->enqueueButton("OK");
    layout->window()->close();
    ASSERT_TRUE(waitForRenderToEnd(*layout));
    EXPECT_TRUE(isOpen(layout));
    EXPECT_FALSE(layout->isFinishingClose());
    EXPECT_EQ(alerts->alerts().back().messageText, "Some copies were not saved");
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "Failed: c.tif\n\nThe layout stays open so the edits are not lost.");
    // One failure does not stop the rest: the copy of c.tif is missing, while that of d.tif is
    // written.
    EXPECT_FALSE(std::filesystem::exists(out / "two" / "c-edited.tif"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "two" / "d-edited.tif"));
}

TEST_F(ImageEditingTest, ACancelledCopyJobKeepsTheWindowOpenAndAsksAgain) {
    QPointer<SheetLayoutViewController> layout = openLayout({image("a.tif"), image("b.tif")});
    ASSERT_TRUE(layout);
    edit(*layout, 0, 0.2);
    edit(*layout, 1, 0.3);
    alerts->enqueueButton("Save Edited Copies\u2026");
    panels->enqueueOpenResponse({out.path()});
    layout->window()->close();
    // No events have been run since close(), so the job is still seen as rendering and there is
    // something to cancel.
    ASSERT_TRUE(layout->printRoad().isRendering());
    layout->printRoad().cancelRender();
    ASSERT_TRUE(waitForRenderToEnd(*layout));
    EXPECT_TRUE(isOpen(layout));
    // Cancelling is reported in the status line and not by an alert, which the count of two below
    // confirms: one save question from each close.
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "Render cancelled");

    // Closing again asks again.
    alerts->enqueueButton("Cancel");
    layout->window()->close();
    EXPECT_EQ(alerts->alerts().size(), 2u);
    EXPECT_TRUE(isOpen(layout));
}

TEST_F(ImageEditingTest, EditedCopiesAreSixteenBitRGBForAColourPositiveSheetElseGrey) {
    SheetLayoutViewController* layout = openLayout({image("portrait.tif", 120, 80, 100, true)});
    ASSERT_TRUE(layout);
    edit(*layout, 0, 0.2);
    struct Case {
        SheetOutputMode mode;
        PixelColorMode color;
        const char* samples;
    };
    // Three samples per pixel need both a positive print and the app-managed RGB mode. Changing
    // either one alone gives a single grey sample.
    const Case cases[] = {{SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, "Samples/Pixel: 3"},
                          {SheetOutputMode::positivePrint, PixelColorMode::grayGamma22, "Samples/Pixel: 1"},
                          {SheetOutputMode::negativeFilm, PixelColorMode::appManagedRGB, "Samples/Pixel: 1"}};
    // Numbers the output files, so each case reads its own file, and names the failing case in the
    // message.
    int n = 0;
    for (const Case& c : cases) {
        layout->sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.outputMode = c.mode;
            d.layout.pixelColorMode = c.color;
        });
        const auto path = out / ("copy" + std::to_string(++n) + ".tif");
        const SheetDocument document = layout->sheetView().document();
        // Calls the writer directly with a renderer and a copy of the document, with no panel or
        // job in between.
        ASSERT_TRUE(SheetLayoutViewController::writeEditedCopy(layout->printRoad().renderer(), document,
                                                               document.images[0], path));
        try {
            // tiffinfo prints the tags stored in the file, so the depth and channel count are
            // checked by a reader other than the app's own.
            const ProcessResult info = ProcessRunner{"tiffinfo", {path.string()}}.run();
            EXPECT_NE(info.standardOutput.find("Bits/Sample: 16"), std::string::npos) << info.standardOutput;
            EXPECT_NE(info.standardOutput.find(c.samples), std::string::npos) << n << info.standardOutput;
        } catch (const ProcessError&) {
            ADD_FAILURE() << "tiffinfo is not installed";
        }
    }

    // One tile through its save panel.
    layout->sheetView().selectImage(layout->sheetView().document().images[0].id);
    panels->enqueueSaveResponse(out / "chosen.tif");
    layout->performAction("exportSelectedTile:", nullptr);
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].title, "Export Edited Copy");
    // The suggested name follows the same pattern as copies saved on close: portrait.tif becomes
    // "portrait-edited.tif".
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "portrait-edited.tif");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, (std::vector<std::string>{"tiff", "tif"}));
    ASSERT_TRUE(waitForRenderToEnd(*layout));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "chosen.tif"));
    // A successful export raises no alert, so the failure below can be expected as the first and
    // only one.
    EXPECT_TRUE(alerts->alerts().empty());

    // A folder that does not exist cannot take the copy.
    panels->enqueueSaveResponse(out / "missing" / "x.tif");
    alerts->enqueueButton("OK");
    layout->performAction("exportSelectedTile:", nullptr);
    ASSERT_TRUE(waitForRenderToEnd(*layout));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Export failed");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Could not write x.tif.");
}

TEST_F(ImageEditingTest, OneEditorSessionIsOneUndoStep) {
    SheetLayoutViewController* layout = openLayout({image("a.tif"), image("b.tif")});
    ASSERT_TRUE(layout);
    SheetView& view = layout->sheetView();
    TileProfile profile;
    profile.name = "Warm";
    profile.ramps = SoftProofRamps{{CIELab{90, 1, 2}}, {CIELab{95, 0, 0}}};
    // The profile is set as the sheet's default and not on the image, yet the editor is expected
    // to receive its ramps.
    view.modifyDocument([&](SheetDocument& d) {
        d.defaultProfile = profile;
        d.images[0].edits.contrast = 1.2;
    });
    // A copy of the images, not a reference, so later changes to the document leave it as it was.
    const auto original = view.document().images;
    const Uuid id = original[0].id;
    UndoManager& undo = *UndoManager::of(layout);

    layout->editImage(id);
    ASSERT_EQ(editor.openings, 1);
    EXPECT_TRUE(editor.previewShown);
    EXPECT_EQ(editor.initialEdits, original[0].edits);
    EXPECT_EQ(editor.ramps, profile.ramps);
    EXPECT_EQ(view.selectedIDs(), std::set<Uuid>{id});
    ASSERT_TRUE(layout->editorWindowController());
    EXPECT_TRUE(dynamic_cast<FakeEditor*>(layout->editorWindowController()));
    EXPECT_TRUE(layout->editorWindowController()->window()->isVisible());
    // Taken after the editor opened and before its first change: this is the state that one undo
    // must bring back.
    const auto selected = view.document().images;
    // Plays a slider being dragged. Each change starts from the initial edits, so the contrast of
    // 1.2 is kept while the brightness goes 0.1, 0.2, 0.3.
    for (double brightness : {0.1, 0.2, 0.3}) {
        ImageEdits edits = editor.initialEdits;
        edits.brightness = brightness;
        editor.onChange(edits);
    }
    EXPECT_EQ(view.document().images[0].edits.brightness, 0.3);
    EXPECT_EQ(undo.undoActionName(), "Edit Image");
    // A single undo has to take back all three changes. If each were its own step, the brightness
    // would stop at 0.2.
    undo.undo();
    EXPECT_EQ(view.document().images, selected);

    // A second opening hands the editor the edits again and is its own step.
    layout->editImage(id);
    ASSERT_EQ(editor.openings, 2);
    EXPECT_EQ(editor.initialEdits, original[0].edits);
    ImageEdits edits = editor.initialEdits;
    edits.shadows = 0.4;
    editor.onChange(edits);
    EXPECT_EQ(undo.undoActionName(), "Edit Image");
    undo.undo();
    // Had this change joined the first session's step, the undo name or the restored edits would
    // differ here.
    EXPECT_EQ(view.document().images[0].edits, original[0].edits);

    // A removed image takes no further edits.
    view.selectImage(id);
    view.deleteSelection();
    const auto remaining = view.document().images;
    // The callback still refers to the deleted image, so it must change nothing, least of all the
    // image that moved into its place.
    editor.onChange(edits);
    EXPECT_EQ(view.document().images, remaining);

    // A pair that yields another screen opens nothing.
    ScreenFactory::shared().add(
        {"ImageEditorScene", "ImageEditorViewController", "Screen", [] { return std::make_unique<Screen>(); }});
    const std::size_t windows = WindowRegistry::shared().windows().size();
    layout->editImage(remaining[0].id);
    // Runs pending deletions before counting, so a window that was made and dropped again is not
    // mistaken for an open one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor.openings, 2);
    EXPECT_EQ(WindowRegistry::shared().windows().size(), windows);
}

TEST_F(ImageEditingTest, AssigningAProfileCoversTheSelectionItBelongsTo) {
    SheetLayoutViewController* layout =
        openLayout({image("a.tif"), image("b.tif"), image("c.tif"), image("d.tif"), image("e.tif")});
    ASSERT_TRUE(layout);
    SheetView& view = layout->sheetView();
    const auto images = view.document().images;
    // Four of the five images are selected; the fifth stays outside to show where the assignment
    // ends.
    view.setSelection({images[0].id, images[1].id, images[2].id, images[3].id}, images[0].id);
    TileProfile profile;
    profile.name = "Matte";
    UndoManager& undo = *UndoManager::of(layout);

    // The target is one of the selected images, so the whole selection takes the profile and the
    // undo name is plural.
    layout->assignProfile(profile, images[1].id);
    EXPECT_EQ(undo.undoActionName(), "Assign Profiles");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.document().images[i].profile, profile) << i;
    // The rows show it at once.
    EXPECT_EQ(layout->imageList().rowController(images[2].id).assignProfileButton->text().toStdString(),
              "Matte \u25be");
    EXPECT_FALSE(view.document().images[4].profile);

    // The target lies outside the selection, so it alone takes the profile and the undo name is
    // singular.
    layout->assignProfile(profile, images[4].id);
    EXPECT_EQ(undo.undoActionName(), "Assign Profile");
    EXPECT_EQ(view.document().images[4].profile, profile);

    const auto before = view.document().images;
    // Neither a missing target nor an unknown id falls back to the selection: clearing the profile
    // this way must leave the assigned ones alone.
    layout->assignProfile(std::nullopt, std::nullopt);
    layout->assignProfile(std::nullopt, Uuid::random());
    EXPECT_EQ(view.document().images, before);
}

TEST_F(ImageEditingTest, QuitAsksAnEditedLayoutAndCancelKeepsItRunning) {
    QPointer<SheetLayoutViewController> layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    edit(*layout, 0, 0.2);
    bool quitRequested = false;
    // Ties the connection below to this test. The guard is destroyed before `quitRequested`, which
    // the lambda holds by reference, so a later quit cannot write to a dead variable.
    QObject guard;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard, [&] { quitRequested = true; });
    MenuItem* quit = MainMenuModel::shared().item({"File", "Quit"});
    ASSERT_TRUE(quit);
    alerts->enqueueButton("Cancel");
    // The first call fetches the menu item's action, the second runs it, as choosing Quit would.
    quit->action()();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Save a copy of your edited image?");
    EXPECT_TRUE(isOpen(layout));
    // Cancel must stop the quit itself and not merely keep the window open.
    EXPECT_FALSE(quitRequested);
}

}  // namespace
}  // namespace palomir
