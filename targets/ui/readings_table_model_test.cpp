/*
 * Checks that two open windows keep separate readings and corner clicks, even when both show the
 * same scan.
 */
#include "targets/ui/readings_table_model.h"

#include <gtest/gtest.h>

#include "targets/ui/test_support/scanned_target_window_fixture.h"

namespace palomir {
namespace {

using namespace scanned_target_test;

TEST_F(ScannedTargetWindowTest, ReadingsStayInTheirOwnWindow) {
    auto a = window();
    auto b = window();
    fakes.scans["s.tif"] = stripes({90});
    open(*a, dir / "s.tif");
    open(*b, dir / "s.tif");
    a->sampleModePopUp->setCurrentIndex(1);
    a->sampleModePopUpChanged(1);
    readPatch(*a, {5, 5, 10, 10});
    // The signal is emitted directly, without a mouse event or de-skew mode; only the first
    // window's view sends it.
    emit a->sampleArea->perspectiveCornerClicked(QPointF(1, 1));
    EXPECT_EQ(a->measurements.size(), 1u);
    EXPECT_TRUE(b->measurements.empty());
    EXPECT_TRUE(b->perspectiveCorners.empty());
}

}  // namespace
}  // namespace palomir
