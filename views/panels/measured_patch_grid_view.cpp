/*
 * Arranges measured readings in a grid, paints them as coloured squares and shows the values of
 * the one under the pointer. rebuildLayout() gives each sample a cell and must run after samples
 * changes. paintEvent() turns the cells into rectangles for the current size, and sampleAt() uses
 * that geometry to map a pointer position back to a sample, so a hit test finds nothing before the
 * first paint. The mouse handlers pass the sample found to showReadout().
 */
#include "views/panels/measured_patch_grid_view.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "measurements/measurement_chart_layout.h"
#include "platform/foundation/numbers.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/y_up_geometry.h"
#include "views/graphs/lab_display_color.h"

namespace palomir {

namespace {

// The sign bit decides: 0.52 gets a plus and becomes +0.52, while -1.2 keeps its own minus and
// becomes -1.20.
std::string signedFixed(double v) { return (std::signbit(v) ? "" : "+") + formatFixed(v, 2); }

}  // namespace

std::optional<SampleGridName> parsePatchName(std::string_view name) {
    auto parsed = parseSampleGridName(name);
    if (!parsed) return std::nullopt;
    // Upper case puts b12 and B12 in the same row.
    parsed->rowLabel = fromQString(toQString(parsed->rowLabel).toUpper());
    return parsed;
}

bool rowLabelOrder(const std::string& a, const std::string& b) {
    const std::u32string ua = toQString(a).toStdU32String();
    const std::u32string ub = toQString(b).toStdU32String();
    // Length decides first, which puts Z before AA where a plain string comparison would give AA,
    // Z. Equal labels yield false, as std::sort requires of its comparison.
    if (ua.size() != ub.size()) return ua.size() < ub.size();
    return ua < ub;
}

MeasuredPatchGridView::MeasuredPatchGridView(QWidget* parent) : QWidget(parent), readout(new QLabel(this)) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    configureReadout();
}

void MeasuredPatchGridView::configureReadout() {
    readout->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 199); color: white; "
                       "border-radius: 3px; }"));
    readout->setFont(fontOfPointSize(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    readout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    readout->setTextInteractionFlags(Qt::NoTextInteraction);
    // Lets mouse events through to the grid; otherwise the label would take them wherever it lies
    // under the pointer.
    readout->setAttribute(Qt::WA_TransparentForMouseEvents);
    readout->hide();
}

std::string MeasuredPatchGridView::summaryText() const {
    if (samples.empty()) return "No measurements loaded";
    return std::to_string(samples.size()) + (samples.size() == 1 ? " patch" : " patches") + " \u00B7 " +
           std::to_string(rows) + " \u00D7 " + std::to_string(columns) + " grid";
}

void MeasuredPatchGridView::rebuildLayout() {
    const std::size_t n = samples.size();
    cellForSample.assign(n, Cell{});
    rows = 1;
    columns = 1;
    if (n > 0) {
        std::vector<SampleGridName> names;
        for (const auto& s : samples) {
            auto parsed = parsePatchName(s.sampleName);
            // A single name that does not parse leaves the list shorter than samples, which sends
            // the whole set to the layouts that ignore names.
            if (!parsed) break;
            names.push_back(std::move(*parsed));
        }
        if (names.size() == n) {
            std::vector<std::string> labels;
            std::set<int64_t> numbers;
            for (const auto& name : names) {
                labels.push_back(name.rowLabel);
                numbers.insert(name.column);
            }
            std::sort(labels.begin(), labels.end(), rowLabelOrder);
            labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
            std::map<std::string, int> rowOf;
            for (std::size_t r = 0; r < labels.size(); ++r) rowOf[labels[r]] = int(r);
            std::map<int64_t, int> columnOf;
            // The size is read before the entry goes in, so the ascending numbers 1, 2, 10 become
            // columns 0, 1, 2 without gaps.
            for (int64_t c : numbers) columnOf.emplace(c, int(columnOf.size()));
            rows = int(labels.size());
            columns = int(numbers.size());
            for (std::size_t i = 0; i < n; ++i)
                cellForSample[i] = {rowOf[names[i].rowLabel], columnOf[names[i].column]};
        } else {
            std::vector<CIELab> labs;
            for (const auto& s : samples) labs.push_back(s.lab);
            const auto stride = detectMeasurementInterleave(labs);
            // A quotient of at least 1 keeps columns above 0, since the cell loop below divides by
            // it. 42 readings at stride 2 make 2 rows of 21.
            if (stride && *stride >= 2 && int64_t(n) / *stride >= 1) {
                rows = int(*stride);
                columns = int(int64_t(n) / *stride);
            } else {
                // For 10 readings the root, about 3.16, rounds up to 4 columns, and (10 + 3) / 4
                // gives 3 rows.
                columns = std::max(1, int(std::ceil(std::sqrt(double(n)))));
                rows = int((n + std::size_t(columns) - 1) / std::size_t(columns));
            }
            for (std::size_t k = 0; k < n; ++k) cellForSample[k] = {int(k) / columns, int(k) % columns};
        }
    }
    firstSampleInCell_.assign(std::size_t(rows) * std::size_t(columns), -1);
    // Runs backwards so that, where several readings share a cell, the lowest index is written
    // last and stays.
    for (std::size_t i = n; i-- > 0;) {
        const Cell c = cellForSample[i];
        if (c.row < rows && c.column < columns) firstSampleInCell_[std::size_t(c.row) * columns + c.column] = int(i);
    }
}

void MeasuredPatchGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    // Reset ahead of the early returns, so that sampleAt() reports nothing when no square was
    // drawn.
    patchRects.clear();
    squareSize_ = 0;
    if (samples.empty() || rows < 1 || columns < 1) return;
    // Squares have whole-number sides: 4 rows by 6 columns in 620 × 620 give min(155, 103.3),
    // hence 103, and the centred grid starts at (1, 104).
    const double s = std::floor(std::min(double(height()) / rows, double(width()) / columns));
    if (s < 1) return;
    squareSize_ = s;
    gridOrigin_ = QPointF(std::floor((width() - columns * s) / 2), std::floor((height() - rows * s) / 2));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen outline(QColor::fromRgbF(0.3f, 0.3f, 0.3f), 0.5);
    patchRects.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Cell c = i < cellForSample.size() ? cellForSample[i] : Cell{};
        const QRectF square =
            QRectF(gridOrigin_.x() + c.column * s, gridOrigin_.y() + c.row * s, s, s).adjusted(0.5, 0.5, -0.5, -0.5);
        patchRects.push_back(square);
        painter.setPen(Qt::NoPen);
        painter.setBrush(labDisplayColor(samples[i].lab, 1));
        painter.drawRect(square);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square);
    }
}

std::optional<int> MeasuredPatchGridView::sampleAt(QPointF p) const {
    // A differing count means samples changed since the last paint, so an index might have no
    // rectangle of its own.
    if (squareSize_ <= 0 || patchRects.size() != samples.size()) return std::nullopt;
    const double col = std::floor((p.x() - gridOrigin_.x()) / squareSize_);
    const double row = std::floor((p.y() - gridOrigin_.y()) / squareSize_);
    // The range is tested on the doubles, before a negative value could be converted to an
    // unsigned index.
    if (!(col >= 0 && col < columns && row >= 0 && row < rows)) return std::nullopt;
    const int index = firstSampleInCell_[std::size_t(row) * std::size_t(columns) + std::size_t(col)];
    if (index < 0) return std::nullopt;
    // The square is inset by half a point: its border belongs to no reading.
    const QRectF& r = patchRects[std::size_t(index)];
    if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom()) return index;
    return std::nullopt;
}

void MeasuredPatchGridView::showReadout(int sampleIndex, QPointF location) {
    if (sampleIndex < 0 || sampleIndex >= int(samples.size())) return;
    const LocatedLabSample& s = samples[std::size_t(sampleIndex)];
    const std::string name = s.sampleName.empty() ? "\u2014" : s.sampleName;
    readout->setText(toQString(" #" + std::to_string(s.readIndex + 1) + "  " + name + "   L " +
                               formatFixed(s.lab.L, 2) + "  a " + signedFixed(s.lab.a) + "  b " + signedFixed(s.lab.b) +
                               " "));
    readout->adjustSize();
    double x = location.x() + 12;
    double y = location.y() + 12;
    // Near the right edge the label moves to the pointer's left with the same gap of 12; the
    // bottom edge is handled likewise.
    if (x + readout->width() > width()) x = location.x() - readout->width() - 12;
    if (y + readout->height() > height()) y = location.y() - readout->height() - 12;
    readout->move(int(std::lround(x)), int(std::lround(y)));
    readout->show();
    readout->raise();
}

void MeasuredPatchGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void MeasuredPatchGridView::mouseMoveEvent(QMouseEvent* event) {
    if (!samples.empty()) {
        if (auto index = sampleAt(event->position()))
            showReadout(*index, event->position());
        else
            readout->hide();
    }
    QWidget::mouseMoveEvent(event);
}

void MeasuredPatchGridView::mousePressEvent(QMouseEvent* event) {
    if (!samples.empty()) {
        // Unlike a move, a press that hits no square leaves the readout as it is.
        if (auto index = sampleAt(event->position())) showReadout(*index, event->position());
    }
    QWidget::mousePressEvent(event);
}

void MeasuredPatchGridView::leaveEvent(QEvent* event) {
    readout->hide();
    QWidget::leaveEvent(event);
}

}  // namespace palomir
