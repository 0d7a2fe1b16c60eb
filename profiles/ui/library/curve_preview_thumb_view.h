#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace palomir {

// The library's thumbnail of a curve set (quad units) and a correction curve (percent) on a
// fixed grid with axis labels. Assigning the fields does not redraw; call update().
class CurvePreviewThumbView : public QWidget {
    Q_OBJECT
public:
    explicit CurvePreviewThumbView(QWidget* parent = nullptr);

    std::vector<double> correction;
    std::vector<std::vector<double>> quad;
    std::vector<std::string> quadInks;
    static constexpr double leftGutter = 24;
    static constexpr double bottomGutter = 15;
    static constexpr double topPadding = 6;
    static constexpr double rightPadding = 6;

    // Channel `index`'s line colour: its name's ink colour, else the palette's entry for it.
    static QColor channelColor(size_t index, const std::vector<std::string>& quadInks);
    // The plot area in y-up points of a view `size` large.
    static QRectF plotArea(QSizeF size);
    // Draws the whole view into `painter`, `size` points large.
    void draw(QPainter& painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace palomir
