/*
 * Drives the row controller through its slots and its real buttons, with a fake delegate that
 * records what it is told. The first test covers which image id and row reach the delegate; the
 * second covers a delegate that has gone and a view built on demand.
 */
#include "views/sheet/image_selection_table_view_row_view_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "views/sheet/testing/fake_image_selection_row_delegate.h"

namespace palomir {
namespace {

TEST(ImageSelectionRow, ReportsItsOwnImage) {
    testing::FakeImageSelectionRowDelegate delegate;
    ImageSelectionTableViewRowViewController fresh;
    fresh.delegate = &delegate;
    // No view has been built yet, so this press must work from imageID and delegate alone.
    fresh.editPressed();
    ASSERT_EQ(delegate.editRequests.size(), 1u);
    EXPECT_EQ(delegate.editRequests[0], fresh.imageID);
    EXPECT_FALSE(fresh.imageID.isNull());

    ImageSelectionTableViewRowViewController first, second;
    first.delegate = &delegate;
    second.delegate = &delegate;
    first.imageID = Uuid::random();
    second.imageID = Uuid::random();
    // view() leaves ownership with the caller, and the buttons clicked below exist only once it
    // has run.
    std::unique_ptr<QWidget> firstView(first.view());
    std::unique_ptr<QWidget> secondView(second.view());
    first.assignProfileButton->click();
    second.assignProfileButton->click();
    second.editButton->click();
    ASSERT_EQ(delegate.profileRequests.size(), 2u);
    EXPECT_EQ(delegate.profileRequests[0].imageID, first.imageID);
    EXPECT_EQ(delegate.profileRequests[0].row, &first);
    EXPECT_EQ(delegate.profileRequests[1].imageID, second.imageID);
    EXPECT_EQ(delegate.editRequests.back(), second.imageID);
    EXPECT_EQ(second.editButton->text(), QString::fromUtf8("Edit\u2026"));
}

TEST(ImageSelectionRow, WithoutADelegateOrAViewYet) {
    ImageSelectionTableViewRowViewController row;
    {
        testing::FakeImageSelectionRowDelegate gone;
        row.delegate = &gone;
    }
    // The fake died with its scope, which cleared the weak pointer, so both presses must do
    // nothing.
    row.assignProfilePressed();
    row.editPressed();
    EXPECT_FALSE(row.isViewLoaded());
    // Hiding the button has to build the view first.
    row.setAssignProfileHidden(true);
    ASSERT_TRUE(row.isViewLoaded());
    std::unique_ptr<QWidget> view(row.view());
    EXPECT_TRUE(row.assignProfileButton->isHidden());
    EXPECT_TRUE(row.fileNameLabel);
    EXPECT_TRUE(row.thumbnailImageView);
}

}  // namespace
}  // namespace palomir
