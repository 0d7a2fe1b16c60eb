/*
 * Supplies the fixed colours and fonts that the painters draw with. The greys for text and lines
 * are black at differing opacity, so they darken whatever lies beneath them instead of covering
 * it. Fonts share one family, looked up on first use.
 */
#include "preview/ui/ql_style.h"

#include <QtGui/QFontDatabase>

namespace palomir {

namespace {
QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)); }
}  // namespace

QColor QLStyle::pageBackground() { return QColor(0xF6, 0xF5, 0xF4); }
QColor QLStyle::label() { return black(0.85); }
QColor QLStyle::secondaryLabel() { return black(0.50); }
QColor QLStyle::tertiaryLabel() { return black(0.26); }
QColor QLStyle::quaternaryLabel() { return black(0.10); }
QColor QLStyle::separator() { return black(0.10); }
QColor QLStyle::textBackground() { return QColor(0xFF, 0xFF, 0xFF); }
QColor QLStyle::controlAccent() { return QColor(0x35, 0x84, 0xE4); }
QColor QLStyle::systemGrey() { return QColor(0x8E, 0x8E, 0x93); }

QFont QLStyle::font(double pixelSize, QFont::Weight weight) {
    // Looked up once per process, because listing the installed families is slow. The font
    // database needs a running QGuiApplication, so the first call must come after one exists.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        return families.contains(QStringLiteral("DejaVu Sans"))
                   ? QStringLiteral("DejaVu Sans")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    // QFont takes whole pixels here, so a fraction is cut off: 11.9 would give 11.
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(weight);
    // DejaVu Sans draws every digit at one width, so numbers line up without a font feature.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor toQColor(const QLColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

}  // namespace palomir
