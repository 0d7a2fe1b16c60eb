// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/ui/image_editor_view_controller.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstring>
#include <memory>

#include "imaging/ui/hold_to_preview_button.h"
#include "imaging/ui/image_canvas.h"
#include "imaging/ui/image_windows.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/undo_manager.h"
#include "sheet/tone_edits.h"
#include "views/controls/levels_slider.h"
#include "views/editors/tone_curve_editor_view.h"
#include "views/eyedropper_badge_view.h"

namespace palomir {
namespace {

// The initializer matters, not the variable: it runs during static initialization, before the
// tests start, so GoogleTest knows the environment in time to set it up ahead of the first test.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// A 256 × 1 grey wedge, 0 to 255 left to right.
Image wedge() {
    // One byte per pixel and 256 bytes per row. Column v holds level v, so in a three-byte RGB
    // render of the wedge the byte at 3 * v shows what became of level v.
    Bitmap b{256, 1, 256, BitmapFormat::Gray8, {}};
    for (int v = 0; v < 256; ++v) b.data.push_back(static_cast<std::uint8_t>(v));
    return Image::fromBitmap(b);
}

Image solidGrey(std::uint8_t level, int width = 64, int height = 48) {
    // Rows are packed without padding: at the default 64 × 48 a row takes 192 bytes. Filling every
    // byte with one level makes red, green and blue equal, hence grey.
    Bitmap b{width, height, static_cast<std::size_t>(width) * 3, BitmapFormat::RGB8, {}};
    b.data.assign(b.bytesPerRow * static_cast<std::size_t>(height), level);
    return Image::fromBitmap(b);
}

// Both ramps run from light to dark. The first is tinted (b is 4 at its light end) and the second
// neutral; the threshold test needs that tint to tell a proofed white from a plain one.
const SoftProofRamps kRamps{{CIELab(95, 1, 4), CIELab(10, 3, 8)}, {CIELab(96, 0, 0), CIELab(5, 0, 0)}};

// The editor in a window of its own, as the print layout opens it.
struct Editor {
    // Every set of edits the editor hands to its change callback, oldest first.
    std::vector<ImageEdits> delivered;
    MainMenuModel menu;
    // Declared after the menu, so it is destroyed before the menu whose address it was given.
    std::unique_ptr<ScreenWindow> window;
    // Not owned: the screen belongs to the window, so this pointer is good only as long as the
    // window is.
    ImageEditorViewController* editor;
    explicit Editor(Image source = wedge(), ImageEdits initial = {}, std::optional<SoftProofRamps> ramps = {}) {
        auto screen = std::make_unique<ImageEditorViewController>();
        // The raw pointer has to be taken before the next line moves the screen into the window.
        editor = screen.get();
        window = std::make_unique<ScreenWindow>(std::move(screen), nullptr, &menu);
        window->resize(720, 640);
        // The callback holds the address of this Editor, so an Editor must stay where it was
        // constructed and not be copied or moved.
        editor->prepareForOpening(std::move(source), std::move(initial), std::move(ramps),
                                  [this](const ImageEdits& e) { delivered.push_back(e); });
        window->show();
        window->activateWindow();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function with a
        // value, which a constructor cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    UndoManager& undo() { return *window->undoManager(); }
    // setText emits neither textEdited nor editingFinished, so the editor's handler is called
    // directly to stand for the end of typing.
    void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        editor->editTextFieldChanged(field);
    }
};

TEST(ImageEditorTest, TypedValuesAreClamped) {
    Editor e;
    auto* ed = e.editor;
    // Both steps are closures so that the value is read after the action has run, not when the
    // table is built.
    struct Case {
        const char* label;
        std::function<void()> act;
        std::function<double()> read;
        double expected;
    };
    // The cases share one editor and must run in this order. Levels are typed on a 0 to 255 scale,
    // so 127.5 sets black to 0.5; only then does typing white 0 stop at 0.52, which is 0.02 above
    // black.
    const std::vector<Case> cases = {
        {"white 300", [&] { e.type(ed->inputWhiteLevelsTextField, "300"); }, [&] { return ed->levelsSlider->white(); },
         1.0},
        {"black 0.5", [&] { e.type(ed->inputBlacklLevelsTextField, "127.5"); },
         [&] { return ed->levelsSlider->black(); }, 0.5},
        {"white 0 with black 0.5", [&] { e.type(ed->inputWhiteLevelsTextField, "0"); },
         [&] { return ed->levelsSlider->white(); }, 0.52},
        {"gamma 20", [&] { e.type(ed->gammaTextField, "20"); }, [&] { return ed->levelsSlider->gamma(); }, 10},
        {"gamma 0", [&] { e.type(ed->gammaTextField, "0"); }, [&] { return ed->levelsSlider->gamma(); }, 0.1},
        {"contrast 7", [&] { e.type(ed->toneSliders[1].field, "7"); }, [&] { return ed->currentEdits().contrast; }, 2},
        {"brightness -3", [&] { e.type(ed->toneSliders[0].field, "-3"); },
         [&] { return ed->currentEdits().brightness; }, -1},
        {"output white 128", [&] { e.type(ed->outputWhiteLevelsTextField, "128"); },
         [&] { return ed->currentEdits().levels->outputWhite; }, 128.0 / 255},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_NEAR(c.read(), c.expected, 1e-9) << c.label;
    }
}

// Edits that change nothing must leave their optionals empty, so that they compare equal to a
// default ImageEdits. The middle point is only 0.00005 off the diagonal and still counts as lying
// on it, whereas 0.3 at 0.25 is 0.05 off and makes a curve.
TEST(ImageEditorTest, DiagonalCurveAndIdentityLevelsLeaveNoTrace) {
    Editor e;
    e.editor->curveEditor->setPoints(std::vector<QPointF>{{0, 0}, {0.25, 0.25}, {0.5, 0.50005}, {0.75, 0.75}, {1, 1}});
    e.editor->levelsSlider->setLevels(0, 1, 1);
    const ImageEdits edits = e.editor->currentEdits();
    EXPECT_FALSE(edits.toneCurve);
    EXPECT_FALSE(edits.levels);
    e.editor->curveEditor->setPoints(std::vector<QPointF>{{0, 0}, {0.25, 0.3}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}});
    // Fatal on failure, since the next line dereferences the curve. Index 1 is the second of the
    // five points and must come back exactly as set.
    ASSERT_TRUE(e.editor->currentEdits().toneCurve);
    EXPECT_EQ(e.editor->currentEdits().toneCurve->at(1), (PointD{0.25, 0.3}));
}

TEST(ImageEditorTest, DragRegistersOneStepAndResetUndoesAndRedoes) {
    Editor e;
    LevelsSlider* levels = e.editor->levelsSlider;
    // The slider is driven through its own mouse methods in widget coordinates; position() turns a
    // level into an x. The press lands on the white handle at 1 and the drag ends at 0.8.
    const double y = levels->height() / 2.0;
    levels->mouseDown(QPointF(levels->position(1), y));
    levels->mouseDragged(QPointF(levels->position(0.9), y));
    levels->mouseDragged(QPointF(levels->position(0.8), y));
    // Each drag step is delivered live, but the undo stack stays empty until the button is
    // released, so the whole drag becomes a single step.
    EXPECT_GE(e.delivered.size(), 2u);
    EXPECT_FALSE(e.undo().canUndo());
    levels->mouseUp(QPointF(levels->position(0.8), y));
    EXPECT_EQ(e.undo().undoActionName(), "Adjust Image");
    const ImageEdits dragged = e.editor->committedEdits();
    ASSERT_TRUE(dragged.levels);
    EXPECT_NEAR(dragged.levels->inputWhite, 0.8, 0.01);

    // The round trip puts the dragged edits back through redo, so the reset below starts from a
    // redone step and not just from a fresh one.
    e.undo().undo();
    e.undo().redo();
    e.editor->reset();
    EXPECT_EQ(e.editor->currentEdits(), ImageEdits{});
    EXPECT_EQ(e.undo().undoActionName(), "Reset Adjustments");
    // The window was given this menu, so the first Edit item has to follow the name of the step on
    // top of the undo stack.
    EXPECT_EQ(e.menu.menu({"Edit"})->items()[0]->title(), "Undo Reset Adjustments");

    // Emptied so that whatever is found below can only have been delivered by the undo that
    // follows.
    e.delivered.clear();
    e.undo().undo();
    EXPECT_EQ(e.editor->currentEdits(), dragged);
    ASSERT_FALSE(e.delivered.empty());
    EXPECT_EQ(e.delivered.back(), dragged);
    EXPECT_EQ(e.undo().redoActionName(), "Reset Adjustments");
    e.undo().redo();
    EXPECT_EQ(e.editor->currentEdits(), ImageEdits{});
    e.undo().undo();
    EXPECT_EQ(e.editor->currentEdits(), dragged);

    // The undo just made leaves the reset waiting to be redone. Registering a new step would
    // discard it, so an unchanged canRedo shows that committing equal edits registered nothing.
    const bool couldRedo = e.undo().canRedo();
    e.editor->commit(e.editor->committedEdits(), "Adjust Image");  // equal: nothing registered
    EXPECT_EQ(e.undo().canRedo(), couldRedo);
}

TEST(ImageEditorTest, HandOverThroughTheFactoryShowsTheGivenEditsAndAgainOnASecondOpening) {
    ScreenFactory factory;
    registerImageWindows(factory);
    const ScreenRegistration* r = factory.registration("ImageEditorScene", "ImageEditorViewController");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->windowTitle, "Edit Image");
    EXPECT_EQ(r->contentSize, QSize(720, 640));
    auto screen = factory.instantiate("ImageEditorScene", "ImageEditorViewController");
    // ImageEditorIntake is a second base of the controller beside Screen, so it is reached by a
    // cast checked at run time.
    auto* intake = dynamic_cast<ImageEditorIntake*>(screen.get());
    ASSERT_TRUE(intake);
    auto* editor = static_cast<ImageEditorViewController*>(screen.get());
    ImageEdits first;
    first.brightness = 0.25;
    intake->prepareForOpening(solidGrey(64), first, kRamps, {});
    EXPECT_EQ(editor->currentEdits(), first);
    // This screen is never put in a window, so the canvas gets its size by hand. At the image's
    // own 64 × 48 the point (32, 24) used below is its middle.
    editor->previewImageView->resize(64, 48);
    ImageEdits second;
    second.contrast = 1.5;
    intake->prepareForOpening(solidGrey(200), second, kRamps, {});
    EXPECT_EQ(editor->currentEdits(), second);
    auto reading = editor->eyedropperReading(QPointF(32, 24));
    ASSERT_TRUE(reading);
    // The first image's level 64 reads as 74.1% in the eyedropper test, so a figure starting with
    // 2 shows that the second image is being sampled.
    EXPECT_TRUE(reading->starts_with("K: 2")) << *reading;  // the new, light image

    // Segment 1 depends on ramps: taking them away while it is selected must both fall back to
    // segment 0 and disable it.
    editor->modeControl->setSelectedSegment(1);
    intake->setRamps(std::nullopt);
    EXPECT_EQ(editor->modeControl->selectedSegment(), 0);
    EXPECT_FALSE(editor->modeControl->isSegmentEnabled(1));
}

TEST(ImageEditorTest, BeforeViewLastsUntilReleaseOrAnEdit) {
    ImageEdits dark;
    dark.brightness = -0.5;
    Editor e(wedge(), dark);
    const auto edited = e.editor->renderedPreview().data;
    QTest::mousePress(e.editor->beforeAfterButton, Qt::LeftButton);
    EXPECT_TRUE(e.editor->showingBefore());
    // Three bytes per pixel, so this is the red byte of column 200, where the unedited wedge holds
    // 200.
    EXPECT_EQ(e.editor->renderedPreview().row(0)[3 * 200], 200);  // the unedited wedge
    QTest::mouseRelease(e.editor->beforeAfterButton, Qt::LeftButton);
    EXPECT_EQ(e.editor->renderedPreview().data, edited);

    // An edit made while the button is still held ends the before view by itself. The release that
    // follows only puts the button back up for the next part.
    QTest::mousePress(e.editor->beforeAfterButton, Qt::LeftButton);
    e.type(e.editor->gammaTextField, "2");
    EXPECT_FALSE(e.editor->showingBefore());
    QTest::mouseRelease(e.editor->beforeAfterButton, Qt::LeftButton);

    // Qt passes no mouse press on to a disabled widget, so the before view must not start.
    e.editor->beforeAfterButton->setEnabled(false);
    QTest::mousePress(e.editor->beforeAfterButton, Qt::LeftButton);
    EXPECT_FALSE(e.editor->showingBefore());
}

// The canvas shows the edited source as the libvips steps render it; a picture handed out
// earlier keeps its pixels when the next render writes into the canvas's buffer; a second
// opening shows the new source, at 8 bits (from its bytes, in rows the picture pads) or at
// 16 (through libvips).
TEST(ImageEditorTest, CanvasShowsEachRenderAndKeepsWhatItHandedOut) {
    ImageEdits dark;
    dark.brightness = -0.5;
    Editor e(wedge(), dark);
    // Sizes are compared first, so that memcmp cannot run past a smaller picture. Rows are
    // compared one at a time because QImage pads each to a multiple of four bytes: 63 pixels take
    // 189 bytes in a row of 192.
    auto shows = [&](const Image& source) {
        const Bitmap expected = render(applyEdits(e.editor->currentEdits(), source), BitmapFormat::RGB8);
        const QImage& shown = e.editor->previewImageView->image();
        if (shown.width() != expected.width || shown.height() != expected.height) return false;
        for (int y = 0; y < expected.height; ++y)
            if (std::memcmp(shown.constScanLine(y), expected.row(y), static_cast<std::size_t>(expected.width) * 3))
                return false;
        return e.editor->renderedPreview().data == expected.data;
    };
    EXPECT_TRUE(shows(wedge()));
    // Copying a QImage shares its pixels until one side is written to, so this copy would change
    // with the canvas if the next render wrote into the shared buffer.
    const QImage handedOut = e.editor->previewImageView->image();
    const QRgb before = handedOut.pixel(200, 0);
    e.type(e.editor->gammaTextField, "2");
    EXPECT_TRUE(shows(wedge()));
    EXPECT_NE(e.editor->previewImageView->image().pixel(200, 0), before);
    EXPECT_EQ(handedOut.pixel(200, 0), before);

    Bitmap odd{63, 5, 63 * 3, BitmapFormat::RGB8, {}};
    for (int i = 0; i < 63 * 5 * 3; ++i) odd.data.push_back(static_cast<std::uint8_t>(i * 37));
    e.editor->prepareForOpening(Image::fromBitmap(odd), dark, {}, {});
    EXPECT_TRUE(shows(Image::fromBitmap(odd)));
    Bitmap deep{256, 1, 512, BitmapFormat::Gray16, {}};
    for (int v = 0; v < 256; ++v) {
        // Multiplying by 257 spreads 0 to 255 over the full 16 bits, as 255 * 257 is 65535. Both
        // bytes of the result equal v, so their order makes no difference.
        const auto level = static_cast<std::uint16_t>(v * 257);
        deep.data.push_back(static_cast<std::uint8_t>(level & 0xff));
        deep.data.push_back(static_cast<std::uint8_t>(level >> 8));
    }
    e.editor->prepareForOpening(Image::fromBitmap(deep), dark, {}, {});
    EXPECT_TRUE(shows(Image::fromBitmap(deep)));
    EXPECT_EQ(e.editor->renderedPreview().row(0)[3 * 255], 128);  // white half as bright
}

TEST(ImageEditorTest, ThresholdIgnoresLevelsAndIsProofedWithRamps) {
    Editor e;
    EXPECT_FALSE(e.editor->modeControl->isSegmentEnabled(1));
    e.editor->levelsSlider->setLevels(0.3, 0.9, 2);
    // The cut lies at 0.9 * 255 = 229.5, so level 230 is the first to turn white. Had the levels
    // been applied first, level 229 would have become about 0.997 before gamma and turned white
    // too.
    e.editor->levelsSlider->thresholdPreview = LevelsThresholdPreview{LevelsThresholdPreview::Kind::whitePoint, 0.9};
    e.editor->renderPreview();
    // renderedPreview returns a copy, whose life the reference extends, so later renders leave it
    // alone.
    const Bitmap& out = e.editor->renderedPreview();
    for (int v = 0; v < 256; ++v) EXPECT_EQ(out.row(0)[3 * v], v >= 230 ? 255 : 0) << v;

    // New ramps enable segment 1 without selecting it, yet the threshold picture is proofed at
    // once.
    e.editor->setRamps(kRamps);
    EXPECT_TRUE(e.editor->modeControl->isSegmentEnabled(1));
    EXPECT_EQ(e.editor->modeControl->selectedSegment(), 0);
    const Bitmap& proofed = e.editor->renderedPreview();
    // White becomes the proof's paper colour, warm and no longer neutral.
    EXPECT_NE(proofed.row(0)[3 * 255], proofed.row(0)[3 * 255 + 2]);
}

TEST(ImageEditorTest, EyedropperReadsKAndLabAndHidesOverTheLetterbox) {
    // A wide strip leaves letterbox bands above and below it in the preview.
    Editor e(solidGrey(64, 256, 8));
    const double w = e.editor->previewImageView->width();
    const double h = e.editor->previewImageView->height();
    // The strip is 32 times as wide as high, so it is drawn w / 32 high. The margin of 4 leaves a
    // band of more than 2 pixels on each side, enough for the points 1 pixel from the edges to
    // miss the picture.
    ASSERT_GT(h, w / 32 + 4);
    const QPointF centre(w / 2, h / 2);
    struct Case {
        QPointF at;
        std::optional<std::string> expected;
    };
    // Without edits or ramps the figures before and after the arrow agree, and there are no Lab
    // lines.
    for (const Case& c :
         {Case{centre, "K: 74.1% \u2192 74.1%"}, Case{{w / 2, 1}, std::nullopt}, Case{{w / 2, h - 1}, std::nullopt}})
        EXPECT_EQ(e.editor->eyedropperReading(c.at), c.expected);

    e.editor->setRamps(kRamps);
    const auto reading = e.editor->eyedropperReading(centre);
    ASSERT_TRUE(reading);
    EXPECT_NE(reading->find("\nL: "), std::string::npos);
    EXPECT_NE(reading->find("\na: "), std::string::npos);
    EXPECT_NE(reading->find("\nb: "), std::string::npos);

    // The canvas's callback is called directly, so the result does not depend on where the real
    // pointer is.
    e.editor->previewImageView->onMouseMove(centre);
    EXPECT_TRUE(e.editor->eyedropperBadge->isVisible());
    EXPECT_TRUE(e.editor->eyedropperBadge->text().startsWith("K: 74.1%"));
    e.editor->previewImageView->onMouseMove(QPointF(w / 2, 1));
    EXPECT_FALSE(e.editor->eyedropperBadge->isVisible());
}

}  // namespace
}  // namespace palomir
