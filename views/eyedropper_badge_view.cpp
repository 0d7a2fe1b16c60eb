// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/pixel_samplers.h"

#include "views/eyedropper_badge_view.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>
#include <utility>

namespace palomir {

namespace {

constexpr int kInset = 6;
constexpr qreal kCornerRadius = 5;
constexpr int kMaxTextSide = 600;
constexpr int kCursorSide = 17;

}  // namespace

EyedropperBadgeView::EyedropperBadgeView(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    label_->setFont(font);
    label_->setWordWrap(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->move(kInset, kInset);
    hide();
}

QString EyedropperBadgeView::text() const { return label_->text(); }

void EyedropperBadgeView::show(const QString& text, QPointF pointer) {
    label_->setText(text);
    const QRect measured =
        label_->fontMetrics().boundingRect(QRect(0, 0, kMaxTextSide, kMaxTextSide), Qt::TextWordWrap, text);
    label_->resize(measured.size());
    resize(measured.width() + 2 * kInset, measured.height() + 2 * kInset);

    QRectF visible;
    if (QWidget* owner = parentWidget()) {
        visible = owner->visibleRegion().boundingRect();
        // A parent that is not on screen yet has no visible region; its own rectangle stands in.
        if (visible.isEmpty()) visible = owner->rect();
    } else {
        visible = QRectF(pointer, QSizeF(width() + 32, height() + 32));
    }
    const point origin = badgeOrigin({pointer.x(), pointer.y()}, {double(width()), double(height())},
                                     {visible.x(), visible.y(), visible.width(), visible.height()});
    move(qRound(origin.x), qRound(origin.y));
    raise();
    QWidget::show();
}

void EyedropperBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.9f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void EyedropperBadgeView::changeEvent(QEvent* event) {
    // The background is read from the palette at every paint; a new palette only asks for one.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

QPixmap drawEyedropperPixmap(qreal devicePixelRatio) {
    if (!(devicePixelRatio > 0)) devicePixelRatio = 1;
    const int side = qCeil(kCursorSide * devicePixelRatio);
    QPixmap pixmap(side, side);
    if (pixmap.isNull()) return pixmap;
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    if (!painter.isActive()) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    // The glass tube runs from the tip at the lower left up to the rubber bulb at the upper
    // right; a white rim keeps it visible over dark pictures.
    QPainterPath tube;
    tube.moveTo(1, kCursorSide - 1);
    tube.lineTo(10, 7);
    QPainterPath bulb;
    bulb.addEllipse(QRectF(10, 1.5, 5.5, 5.5));
    QPainterPath collar;
    collar.moveTo(8, 6);
    collar.lineTo(11, 9);

    for (const auto& [colour, widen] : {std::pair{QColor(Qt::white), 2.0}, std::pair{QColor(Qt::black), 0.0}}) {
        QPen pen(colour, 2.0 + widen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tube);
        painter.drawPath(collar);
        painter.setBrush(colour);
        painter.setPen(QPen(colour, 1.0 + widen));
        painter.drawPath(bulb);
    }
    painter.end();
    return pixmap;
}

QCursor eyedropperCursorFrom(const QPixmap& pixmap) {
    if (pixmap.isNull()) return QCursor(Qt::CrossCursor);
    const QSizeF logical = pixmap.deviceIndependentSize();
    return QCursor(pixmap, 1, qRound(logical.height()) - 1);
}

const QCursor& eyedropperCursor() {
    static const QCursor cursor =
        eyedropperCursorFrom(drawEyedropperPixmap(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0));
    return cursor;
}

}  // namespace palomir
