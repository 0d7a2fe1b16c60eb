/*
 * Draws a favourite cell into an image and looks for its colours among the pixels. The test goes
 * through the static paintCell, so it needs neither a table nor a store, and it checks that both
 * the star's yellow and the label's colour appear, not where they are.
 */
#include "printqueue/ui/favorite_cell_delegate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/settings.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/printing/print_ticket.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "printqueue/ui/test_support/print_history_fixture.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using namespace print_history_test;

TEST_F(PrintHistoryTest, FavouriteCellDrawsTheStarAndTheLabelColour) {
    PrintJobRecord job;
    job.isFavorite = true;
    job.colorLabel = 5;
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        QFont font;
        // Large glyphs have solid areas in the pure colour; small ones could consist of blended
        // edge pixels that match neither colour.
        font.setPixelSize(40);
        FavoriteCellDelegate::paintCell(painter, image.rect(), font, history::favoriteCell(job));
    }
    // Each channel may differ by 2 for rounding: 100 matches 102 but not 103.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    const LabelColor blue = *ColorLabelStore::color(5);
    // The expected colour is built from the same label 5 that the job carries.
    const QColor label = QColor::fromRgbF(float(blue.r), float(blue.g), float(blue.b));
    bool star = false, dot = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // One matching pixel anywhere is enough, and a later mismatch does not undo it.
            star = star || near(image.pixelColor(x, y), SystemColors::systemYellow());
            dot = dot || near(image.pixelColor(x, y), label);
        }
    EXPECT_TRUE(star);
    EXPECT_TRUE(dot);
}

}  // namespace
}  // namespace palomir
