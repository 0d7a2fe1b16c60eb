#pragma once

#include <QCursor>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;

namespace palomir {

// The small rounded badge that follows the eyedropper with the value under it. It never
// takes the mouse, so the view below keeps receiving the pointer while it shows.
class EyedropperBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit EyedropperBadgeView(QWidget* parent = nullptr);

    // Shows text beside the pointer (in the parent's coordinates), kept inside the part of
    // the parent that is visible.
    void show(const QString& text, QPointF pointer);
    using QWidget::show;

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* label_;
};

// The pipette cursor, made once per process on first use.
const QCursor& eyedropperCursor();

// The pipette drawn at 17 logical pixels for a screen of the given pixel ratio.
QPixmap drawEyedropperPixmap(qreal devicePixelRatio);
// A cursor from the pipette pixmap, hot spot at its lower-left tip; the crosshair when the
// pixmap could not be made.
QCursor eyedropperCursorFrom(const QPixmap& pixmap);

}  // namespace palomir
