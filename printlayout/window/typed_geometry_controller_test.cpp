// Typed position, size, margins, trim marks and correction domain through the layout's
// controls: what changes, the undo steps, and the sheet's defaults without a selection.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "core/curves/correction_domain.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/window/selection_fields_panel.h"

namespace palomir {
namespace {

using testing::PrintLayoutTest;

class TypedGeometryTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        layout = openLayout({image("a.tif", 300, 200), image("b.tif", 200, 300)});
        ASSERT_TRUE(layout);
        sheet().modifyDocument([](SheetDocument& d) {
            d.images[0].frame = {72, 400, 216, 144};
            d.images[1].frame = {300, 300, 144, 216};
        });
        for (const auto& i : sheet().document().images) ids.push_back(i.id);
    }
    SheetView& sheet() const { return layout->sheetView(); }
    const PlacedImage& placed(int i) const { return sheet().document().images[i]; }
    UndoManager& undo() const { return *qobject_cast<ScreenWindow*>(layout->window())->undoManager(); }
    // Typed as the user types: the field's text replaced, then Return.
    static void type(QLineEdit* field, const char* text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    SheetLayoutViewController* layout = nullptr;
    std::vector<Uuid> ids;
};

// Edit ▸ Undo from a focused field: the field's own text while it is being typed, the
// committed value once Return took it (one step, named in the menu).
TEST_F(TypedGeometryTest, UndoFromAFocusedFieldUndoesTheCommittedValue) {
    MainMenuModel menu;
    ScreenWindow* window = testing::windowOf(*layout);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    MenuItem* undoItem = menu.menu({"Edit"})->items()[0].get();
    sheet().setSelection({ids[0]}, ids[0]);
    const auto before = sheet().document().images;

    type(layout->selectionFields().widthField(), "2");
    ASSERT_EQ(QApplication::focusWidget(), layout->selectionFields().widthField());
    ASSERT_NE(sheet().document().images, before);
    EXPECT_EQ(undoItem->title(), "Undo Resize Image");
    EXPECT_TRUE(undoItem->isEnabled());
    undoItem->perform();
    EXPECT_EQ(sheet().document().images, before);
    EXPECT_EQ(layout->selectionFields().widthField()->text(), "3.00");

    // While typing, Undo takes back the typing and leaves the sheet.
    QTest::keyClicks(layout->selectionFields().widthField(), "7");
    EXPECT_EQ(undoItem->title(), "Undo");
    undoItem->perform();
    EXPECT_EQ(layout->selectionFields().widthField()->text(), "3.00");
    EXPECT_EQ(sheet().document().images, before);
}

TEST_F(TypedGeometryTest, SizeAndPositionFieldsMoveTheSelectionInOneStep) {
    // Nothing selected: nothing changes.
    sheet().setSelection({}, std::nullopt);
    const auto before = sheet().document().images;
    type(layout->selectionFields().widthField(), "5");
    EXPECT_EQ(sheet().document().images, before);

    sheet().setSelection({ids[0], ids[1]}, ids[1]);
    const std::string earlier = undo().undoActionName();
    type(layout->selectionFields().widthField(), "0");
    // Both at the 24-point minimum, each keeping its top-left corner.
    EXPECT_EQ(placed(0).frame, (RectD{72, 544 - 16, 24, 16}));
    EXPECT_EQ(placed(1).frame, (RectD{300, 516 - 36, 24, 36}));
    EXPECT_EQ(undo().undoActionName(), "Resize Images");
    undo().undo();
    EXPECT_EQ(sheet().document().images, before);
    EXPECT_EQ(sheet().selectedIDs(), (std::set<Uuid>{ids[0], ids[1]}));
    EXPECT_EQ(sheet().anchorID(), ids[1]);
    EXPECT_EQ(undo().undoActionName(), earlier);

    sheet().setSelection({ids[0]}, ids[0]);
    type(layout->selectionFields().topField(), "1");
    // One inch below the paper's top, whatever the locale's paper of the new window.
    const double top = sheet().document().layout.paperSize.height;
    EXPECT_EQ(placed(0).frame, (RectD{72, top - 72 - 144, 216, 144}));
    EXPECT_EQ(undo().undoActionName(), "Move Image");
    EXPECT_EQ(layout->selectionFields().topField()->text(), "1.00");

    // Values that would reach the renderer as nothing printable change nothing; an unchanged
    // field left with Return does nothing either.
    const auto moved = sheet().document().images;
    for (QLineEdit* field : {layout->selectionFields().widthField(), layout->selectionFields().leftField(),
                             layout->selectionFields().ppiField()})
        for (const char* bad : {"inf", "nan", "1e-300"}) {
            if (field != layout->selectionFields().ppiField() && std::string(bad) == "1e-300") continue;
            type(field, bad);
            EXPECT_EQ(sheet().document().images, moved) << bad;
        }
    layout->selectionFields().leftField()->setText("3");
    QTest::keyClick(layout->selectionFields().leftField(), Qt::Key_Return);
    EXPECT_EQ(sheet().document().images, moved);
}

TEST_F(TypedGeometryTest, MarginsGoToTheSelectionOrTheSheetsDefaults) {
    const std::string earlier = undo().undoActionName();
    sheet().setSelection({}, std::nullopt);
    type(layout->selectionFields().marginLeftField(), "0.5");
    EXPECT_EQ(sheet().document().layout.defaultMargins, (MarginInsets{0, 36, 0, 0}));
    EXPECT_EQ(undo().undoActionName(), earlier);
    EXPECT_EQ(layout->selectionFields().marginLeftField()->text(), "0.5");

    // Equal margins with nothing selected take the last typed value onto every default edge.
    layout->selectionFields().equalMarginsCheckbox()->click();
    EXPECT_EQ(sheet().document().layout.defaultMargins, (MarginInsets{36, 36, 36, 36}));
    EXPECT_EQ(undo().undoActionName(), earlier);

    layout->selectionFields().equalMarginsCheckbox()->click();  // off: nothing more
    sheet().setSelection({ids[0], ids[1]}, ids[0]);
    type(layout->selectionFields().marginTopField(), "0.25");
    EXPECT_EQ(placed(0).margins, (MarginInsets{18, 0, 0, 0}));
    EXPECT_EQ(placed(1).margins, (MarginInsets{18, 0, 0, 0}));
    EXPECT_EQ(undo().undoActionName(), "Change Margins");

    sheet().setSelection({ids[1]}, ids[1]);
    type(layout->selectionFields().marginTopField(), "0.5");
    sheet().setSelection({ids[0], ids[1]}, ids[0]);
    EXPECT_EQ(layout->selectionFields().marginTopField()->text(), "");
    EXPECT_EQ(layout->selectionFields().marginTopField()->placeholderText(), "Multiple");
    EXPECT_EQ(layout->selectionFields().marginLeftField()->text(), "0");
}

TEST_F(TypedGeometryTest, EqualMarginsFallBackOnTheAnchorsTopThenTheDefault) {
    sheet().modifyDocument([](SheetDocument& d) {
        d.images[0].margins.top = 30;
        d.layout.defaultMargins.top = 12;
    });
    sheet().setSelection({ids[0], ids[1]}, ids[0]);
    layout->selectionFields().equalMarginsCheckbox()->click();
    EXPECT_EQ(placed(1).margins, (MarginInsets{30, 30, 30, 30}));
    EXPECT_EQ(undo().undoActionName(), "Change Margins");

    layout->selectionFields().equalMarginsCheckbox()->click();
    sheet().setSelection({}, std::nullopt);
    layout->selectionFields().equalMarginsCheckbox()->click();
    EXPECT_EQ(sheet().document().layout.defaultMargins, (MarginInsets{12, 12, 12, 12}));
}

TEST_F(TypedGeometryTest, TrimMarksAndCorrectionDomain) {
    sheet().setSelection({ids[0]}, ids[0]);
    emit layout->selectionFields().markStyleControl()->selectionChanged(2);
    EXPECT_EQ(placed(0).markStyle, TrimMarkStyle::line);
    EXPECT_EQ(undo().undoActionName(), "Change Trim Marks");
    sheet().setSelection({ids[0], ids[1]}, ids[0]);
    EXPECT_EQ(layout->selectionFields().markStyleControl()->selectedSegment(), -1);
    sheet().setSelection({}, std::nullopt);
    emit layout->selectionFields().markStyleControl()->selectionChanged(1);
    EXPECT_EQ(sheet().document().layout.defaultMarkStyle, TrimMarkStyle::crosshair);
    sheet().setSelection({ids[1]}, ids[1]);
    EXPECT_EQ(layout->selectionFields().markStyleControl()->selectedSegment(), 0);
    sheet().setSelection({}, std::nullopt);
    EXPECT_EQ(layout->selectionFields().markStyleControl()->selectedSegment(), 1);

    // Images that only use the sheet's profile are left alone, without a step.
    TileProfile sheetProfile{{0, 50, 100}, "Sheet", ProcessKind::negative, std::nullopt};
    sheet().modifyDocument([&](SheetDocument& d) { d.defaultProfile = sheetProfile; });
    sheet().setSelection({ids[0]}, ids[0]);
    const std::string earlier = undo().undoActionName();
    emit layout->selectionFields().correctionDomainControl()->selectionChanged(0);
    EXPECT_FALSE(placed(0).profile);
    EXPECT_EQ(undo().undoActionName(), earlier);

    // An image's own profile from a file: the file remembers the domain, one undo step.
    const auto curveFile = folder / "warm.txt";
    TileProfile own{{0, 40, 100}, "Warm", ProcessKind::negative, std::nullopt};
    own.sourceURL = URL::fileURL(curveFile);
    sheet().modifyDocument([&](SheetDocument& d) { d.images[1].profile = own; });
    sheet().setSelection({ids[0], ids[1]}, ids[1]);
    emit layout->selectionFields().correctionDomainControl()->selectionChanged(0);
    EXPECT_EQ(placed(1).profile->curveDomain, CorrectionDomain::positive);
    EXPECT_EQ(undo().undoActionName(), "Change Correction Domain");
    EXPECT_EQ(CorrectionDomainMemory::storedDomains().at(CorrectionDomainMemory::key(curveFile)), "positive");

    // Nothing selected: the sheet's profile, without a step.
    sheet().setSelection({}, std::nullopt);
    emit layout->selectionFields().correctionDomainControl()->selectionChanged(1);
    EXPECT_EQ(sheet().document().defaultProfile->curveDomain, CorrectionDomain::negative);
    EXPECT_EQ(undo().undoActionName(), "Change Correction Domain");
    undo().undo();
    EXPECT_FALSE(placed(1).profile->curveDomain);
}

}  // namespace
}  // namespace palomir
