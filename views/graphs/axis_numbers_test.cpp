#include "views/graphs/axis_numbers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace palomir {
namespace {

// Pixels darker than white in a band of the image.
int inked(const QImage& image, const QRect& band) {
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) < 200) ++count;
    return count;
}

TEST(InsideAxisNumbers, NumberBothEdgesInsideThePlotAndNothingInAViewTooSmall) {
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawInsideAxisNumbers(painter, image.size(), 10);
    }
    EXPECT_GT(inked(image, QRect(0, 380, 400, 20)), 100);  // 0 ... 100 along the bottom
    EXPECT_GT(inked(image, QRect(0, 0, 30, 370)), 100);    // 10 ... 100 up the left
    EXPECT_EQ(inked(image, QRect(60, 60, 280, 280)), 0);   // the plot itself stays clear
    // The last x number ends inside the plot.
    EXPECT_EQ(inked(image, QRect(398, 0, 2, 400)), 0);

    QImage tiny(60, 40, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    {
        QPainter painter(&tiny);
        drawInsideAxisNumbers(painter, tiny.size(), 10);
    }
    EXPECT_EQ(inked(tiny, tiny.rect()), 0);
}

}  // namespace
}  // namespace palomir
