#pragma once

// Fixed fonts and colours of the preview page, the same in the window and the thumbnail
// so that drawings are deterministic.

#include <QtGui/QColor>
#include <QtGui/QFont>

#include "preview/ql_colour.h"

namespace palomir {

struct QLStyle {
    static QColor pageBackground();   // #F6F5F4
    static QColor label();            // black, alpha 0.85
    static QColor secondaryLabel();   // 0.50
    static QColor tertiaryLabel();    // 0.26
    static QColor quaternaryLabel();  // 0.10
    static QColor separator();        // 0.10
    static QColor textBackground();   // white card
    static QColor controlAccent();    // #3584E4
    static QColor systemGrey();       // #8E8E93

    // "DejaVu Sans" when installed, else the general font, at `pixelSize` with tabular digits.
    static QFont font(double pixelSize, QFont::Weight weight);
    static QFont titleFont() { return font(18, QFont::DemiBold); }
    static QFont componentFont() { return font(13, QFont::DemiBold); }
    static QFont subtitleFont() { return font(12, QFont::Normal); }
    static QFont sectionFont() { return font(10, QFont::Medium); }
    // The graph's numbers and names at 11 pixels, the size the application's graphs give
    // theirs (8 points of a 96-dpi screen), the same on every device so the window and the
    // thumbnail still draw alike: 9 pixels were too small to read, and at 12 the value
    // axis's "100" would no longer fit the 26 points left of the card.
    static QFont axisFont() { return font(11, QFont::Normal); }
    static QFont legendFont() { return font(11, QFont::Medium); }
};

QColor toQColor(const QLColor& c);

}  // namespace palomir
