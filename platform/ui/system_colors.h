#pragma once

#include <QColor>

namespace palomir {

// The named colours the views draw with. The fixed ones never change; the role colours
// follow the application palette, so they track the desktop's light or dark theme.
struct SystemColors {
    static QColor black();
    static QColor white();
    static QColor gray();       // white 0.5
    static QColor lightGray();  // white 2/3
    static QColor systemBlue();
    static QColor systemPink();
    static QColor systemOrange();
    static QColor systemYellow();
    static QColor systemGreen();
    static QColor systemPurple();
    static QColor systemRed();
    static QColor systemGray();

    static QColor controlAccent();
    static QColor grid();
    static QColor control();
    static QColor controlBackground();
    static QColor windowBackground();
    static QColor controlText();
    static QColor secondaryLabel();
    static QColor tertiaryLabel();
    static QColor quaternaryLabel();
    static QColor separator();
    static QColor shadow();
};

}  // namespace palomir
