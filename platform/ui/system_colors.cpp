/*
 * Supplies colours either as fixed RGB values or from the application's palette. Palette colours
 * are looked up again at each call, so a caller that stores one keeps the old value after a theme
 * change. They need a running QGuiApplication to reflect the desktop's theme.
 */
#include "platform/ui/system_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace palomir {

namespace {
// Reads the Active group whatever window has the focus, so these colours do not dim in inactive
// windows.
QColor role(QPalette::ColorRole r) { return QGuiApplication::palette().color(QPalette::Active, r); }
// Works on a copy and replaces the alpha instead of scaling it.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
// Equal channels give a neutral grey: 0.5 reads back as 128 of 255, 2/3 as 170.
QColor whiteLevel(double w) {
    return QColor::fromRgbF(static_cast<float>(w), static_cast<float>(w), static_cast<float>(w));
}
}  // namespace

QColor SystemColors::black() { return QColor(0, 0, 0); }
QColor SystemColors::white() { return QColor(255, 255, 255); }
QColor SystemColors::gray() { return whiteLevel(0.5); }
QColor SystemColors::lightGray() { return whiteLevel(2.0 / 3.0); }
QColor SystemColors::systemBlue() { return QColor(0, 122, 255); }
QColor SystemColors::systemPink() { return QColor(255, 45, 85); }
QColor SystemColors::systemOrange() { return QColor(255, 149, 0); }
QColor SystemColors::systemYellow() { return QColor(255, 204, 0); }
QColor SystemColors::systemGreen() { return QColor(52, 199, 89); }
QColor SystemColors::systemPurple() { return QColor(175, 82, 222); }
QColor SystemColors::systemRed() { return QColor(255, 59, 48); }
QColor SystemColors::systemGray() { return QColor(142, 142, 147); }

QColor SystemColors::controlAccent() { return role(QPalette::Highlight); }
QColor SystemColors::grid() { return role(QPalette::Mid); }
QColor SystemColors::control() { return role(QPalette::Button); }
QColor SystemColors::controlBackground() { return role(QPalette::Base); }
QColor SystemColors::windowBackground() { return role(QPalette::Window); }
QColor SystemColors::controlText() { return role(QPalette::ButtonText); }
// The label levels differ only in opacity, so what lies beneath shows through.
QColor SystemColors::secondaryLabel() { return withAlpha(role(QPalette::WindowText), 0.50); }
QColor SystemColors::tertiaryLabel() { return withAlpha(role(QPalette::WindowText), 0.26); }
QColor SystemColors::quaternaryLabel() { return withAlpha(role(QPalette::WindowText), 0.10); }
QColor SystemColors::separator() { return quaternaryLabel(); }
QColor SystemColors::shadow() { return black(); }

}  // namespace palomir
