/*
 * Checks the ICC profile picker in two ways over a fixed catalogue of 21 profiles. The tests of
 * searching, counting and selecting build the picker on the stack and read its widgets directly.
 * The tests of finishing go through present(), which shows the picker over a window and records
 * the completion in outcome, then send a key, a mouse event or a button click. They end in
 * expectFinishedOnce(), which wants one completion, no picker shown and the picker object gone.
 */
#include "printlayout/ticket/icc_profile_picker_controller.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// 21 profiles, three of them for the P900; the folder names are not near any model token.
std::vector<ICCProfileInfo> catalogue() {
    std::vector<ICCProfileInfo> list;
    for (const char* name : {"P900 Matte", "P900 Luster", "P900 Baryta"})
        list.push_back({name, std::string("/profiles/epson/") + name + ".icc"});
    // The P900 profiles take indexes 0 to 2 and these take 3 to 20, so index 10 is i = 7, "R2400
    // Paper 8".
    for (int i = 0; i < 18; ++i) {
        const std::string name = "R2400 Paper " + std::to_string(i + 1);
        list.push_back({name, "/profiles/other/" + name + ".icc"});
    }
    return list;
}

QString selectedName(const ICCProfilePickerController& picker) {
    // With nothing selected the result is a null QString, which compares equal to an empty one.
    const auto rows = picker.table()->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QString() : rows.front().data().toString();
}

struct Outcome {
    int calls = 0;
    std::optional<ICCProfileInfo> profile;
};

class PickerTest : public ::testing::Test {
protected:
    QWidget window;
    Outcome outcome;
    // Becomes null by itself when the picker is destroyed, which is how expectFinishedOnce() sees
    // the release without touching a dead object.
    QPointer<ICCProfilePickerController> picker;

    void present(std::vector<ICCProfileInfo> profiles, std::optional<std::string> selected, const char* printer) {
        window.resize(800, 600);
        window.show();
        picker = new ICCProfilePickerController(std::move(profiles), std::move(selected), printer);
        picker->present(&window, [this](std::optional<ICCProfileInfo> p) {
            ++outcome.calls;
            outcome.profile = std::move(p);
            // Closed before the completion runs.
            EXPECT_FALSE(picker && picker->isVisible());
        });
        // The tests send key and mouse events right after this, so the window has to be on screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.data()));
    }
    void expectFinishedOnce() {
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(ICCProfilePickerController::shown(), nullptr);
        // No event loop runs here, so an object given to deleteLater() would stay alive; sending
        // the deferred deletes by hand lets the next check see the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(picker.isNull());  // released once finished
    }
};

TEST_F(PickerTest, TheSearchStartsWithTheFirstTokenThatKeepsSomething) {
    // SCP900 and CP900 match nothing; P900 does.
    ICCProfilePickerController picker(catalogue(), std::nullopt, "Epson SC-P900");
    EXPECT_EQ(picker.searchField()->text(), "P900");
    EXPECT_EQ(picker.countLabel()->text(), "3 of 21 profiles");
    EXPECT_EQ(selectedName(picker), "P900 Matte");
    // Neither word of this printer name occurs in a profile, so the search stays empty, all 21
    // rows show and the count has no "of" part.
    ICCProfilePickerController office(catalogue(), std::nullopt, "Office Printer");
    EXPECT_EQ(office.searchField()->text(), "");
    EXPECT_EQ(office.countLabel()->text(), "21 profiles");
    EXPECT_EQ(office.windowTitle(), "Choose an ICC Profile");
    EXPECT_EQ(office.size(), QSize(520, 420));
    EXPECT_EQ(office.searchField()->placeholderText(), "Search profiles by printer or paper");
    EXPECT_FALSE(office.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(PickerTest, EveryKeystrokeFiltersAndTheCurrentProfileIsReselected) {
    const auto list = catalogue();
    const std::string current = list[10].path;  // an R2400 profile, hidden by the P900 search
    ICCProfilePickerController picker(list, current, "SC-P900");
    EXPECT_EQ(picker.countLabel()->text(), "3 of 21 profiles");
    // The current profile is filtered out, so the first visible row is selected in its place.
    EXPECT_EQ(selectedName(picker), "P900 Matte");
    // Clearing the search brings the hidden row back, and the selection returns to the current
    // profile instead of staying on "P900 Matte".
    picker.searchField()->clear();
    EXPECT_EQ(picker.countLabel()->text(), "21 profiles");
    EXPECT_EQ(selectedName(picker), QString::fromStdString(list[10].name));
    // Typed in lower case against names with a capital R and P, so the match has to ignore case.
    QTest::keyClicks(picker.searchField(), "r2400 paper 1");
    EXPECT_EQ(picker.countLabel()->text(), "10 of 21 profiles");  // 1 and 10 to 18
    picker.searchField()->setText("p900");
    EXPECT_EQ(picker.filtered(), ICCProfileCatalog::filter(list, "p900"));
    picker.searchField()->setText("nothing like it");
    EXPECT_EQ(picker.countLabel()->text(), "0 of 21 profiles");
    EXPECT_FALSE(picker.chooseButton()->isEnabled());
    picker.chooseSelected();  // nothing to choose: the picker stays
}

TEST_F(PickerTest, ReturnChooses) {
    present(catalogue(), std::nullopt, "SC-P900");
    EXPECT_EQ(ICCProfilePickerController::shown(), picker.data());
    EXPECT_TRUE(picker->isModal());
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    // Row 1 counts within the three filtered rows, so it is "P900 Luster". The key then goes to
    // the search field, which shows that Return works while the focus is on typing.
    picker->table()->setCurrentIndex(picker->table()->model()->index(1, 0));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(outcome.profile);
    EXPECT_EQ(outcome.profile->name, "P900 Luster");
    expectFinishedOnce();
}

TEST_F(PickerTest, DoubleClickChooses) {
    present(catalogue(), std::nullopt, "SC-P900");
    QListView* table = picker->table();
    // visualRect() is in viewport coordinates and item views take their mouse events through the
    // viewport, so the centre of the row can be used as it is.
    const QRect row = table->visualRect(table->model()->index(2, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(outcome.profile);
    EXPECT_EQ(outcome.profile->name, "P900 Baryta");
    expectFinishedOnce();
}

TEST_F(PickerTest, EscapeGivesNoneOnce) {
    present(catalogue(), std::nullopt, "SC-P900");
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    // The profile is empty before the completion too, so this alone proves little; the call count
    // in expectFinishedOnce() shows that the completion ran.
    EXPECT_EQ(outcome.profile, std::nullopt);
    expectFinishedOnce();
}

TEST_F(PickerTest, AnEmptyCatalogueOnlyCancels) {
    present({}, std::nullopt, "SC-P900");
    EXPECT_EQ(picker->countLabel()->text(), "0 profiles");
    EXPECT_FALSE(picker->chooseButton()->isEnabled());
    // Return with no row to choose must not finish the picker, hence zero calls until Cancel is
    // clicked.
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_EQ(outcome.calls, 0);
    picker->cancelButton()->click();
    EXPECT_EQ(outcome.profile, std::nullopt);
    expectFinishedOnce();
}

}  // namespace
}  // namespace palomir
