/*
 * Resolves ink texts of three kinds to one shared palette. Each public lookup goes through the
 * same template, which normalises the text, walks the key table row by row and returns the palette
 * entry with the matching row's index. Table rows, the colour list and InkPaletteIndex must
 * therefore keep the same order. The palettes are function statics built on first use, so callers
 * may hold the returned references.
 */
#include "views/graphs/ink_channel_colors.h"

#include <QString>
#include <initializer_list>

namespace palomir {

namespace {

struct Keys {
    std::initializer_list<const char*> header;
    std::initializer_list<const char*> name;
    std::initializer_list<const char*> ink;
};

// Row i gives the keys of palette index i; keys never overlap between rows.
const Keys& keys(std::size_t i) {
    // The arrays behind the nested lists live as long as this static table, so the lists that the
    // column lambdas return by value still point at valid strings. Keys must be lower case and
    // free of spaces, or normalised text can never equal them.
    static const Keys table[inkPaletteSize] = {
        {{"#kcurve", "#mkcurve", "#pkcurve"}, {"kcurve", "mkcurve", "pkcurve"}, {"black", "photoblack", "matteblack"}},
        {{"#ccurve"}, {"ccurve"}, {"cyan"}},
        {{"#mcurve"}, {"mcurve"}, {"magenta"}},
        {{"#ycurve"}, {"ycurve"}, {"yellow"}},
        {{"#lccurve"}, {"lccurve", "lightcyancurve"}, {"lightcyan"}},
        {{"#lmcurve"}, {"lmcurve", "lightmagentacurve"}, {"lightmagenta"}},
        {{"#lkcurve"}, {"lkcurve", "lightblackcurve"}, {"lightblack"}},
        {{"#llkcurve"}, {"llkcurve", "lightlightblackcurve"}, {"lightlightblack"}},
        {{"#orcurve"}, {"orcurve", "orangecurve"}, {"orange"}},
        {{"#grcurve"}, {"grcurve", "greencurve"}, {"green"}},
        {{"#vcurve"}, {"vcurve", "violetcurve"}, {"violet"}},
        {{"#rcurve"}, {"rcurve", "redcurve"}, {"red"}},
        {{"#bcurve"}, {"bcurve", "bluecurve"}, {"blue"}},
        {{"#glcurve"}, {"glcurve", "glosscurve"}, {"gloss"}},
    };
    return table[i];
}

QString normalised(std::string_view text, bool dropHash) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.remove(QChar(u' '));
    if (dropHash) s.remove(QChar(u'#'));
    return s.toLower();
}

template <class Column>
const QColor& lookup(std::string_view text, bool dropHash, Column column) {
    // For example, the header "# LC Curve" becomes "#lccurve" and matches row 4, light cyan, while
    // "LC Curve" has no "#" and falls through to black.
    const QString key = normalised(text, dropHash);
    for (std::size_t i = 0; i < inkPaletteSize; ++i)
        for (const char* k : column(keys(i)))
            if (key == QLatin1String(k)) return inkChannelColors()[i];
    return inkChannelColors()[blackInk];
}

}  // namespace

const std::array<QColor, inkPaletteSize>& inkChannelColors() {
    static const std::array<QColor, inkPaletteSize> colors = {
        QColor::fromRgbF(0, 0, 0),       QColor::fromRgbF(0.1f, 1, 1),          QColor::fromRgbF(1, 0.1f, 1),
        QColor::fromRgbF(1, 1, 0),       QColor::fromRgbF(0.6f, 1, 1),          QColor::fromRgbF(1, 0.6f, 1),
        QColor::fromRgbF(0.5, 0.5, 0.5), QColor::fromRgbF(0.7f, 0.7f, 0.7f),    QColor::fromRgbF(1, 0.65f, 0),
        QColor::fromRgbF(0.2f, 1, 0.2f), QColor::fromRgbF(0.5, 0, 1),           QColor::fromRgbF(1, 0, 0),
        QColor::fromRgbF(0, 0, 1),       QColor::fromRgbF(0.85f, 0.85f, 0.85f),
    };
    return colors;
}

const std::array<QColor, inkPaletteSize>& inkChannelColorsTranslucent() {
    static const std::array<QColor, inkPaletteSize> colors = [] {
        std::array<QColor, inkPaletteSize> c = inkChannelColors();
        // Stops one short of the end to leave gloss opaque; a colour appended after gloss would
        // become the opaque one instead.
        for (std::size_t i = 0; i + 1 < inkPaletteSize; ++i) c[i].setAlphaF(0.625f);
        return c;
    }();
    return colors;
}

const QColor& inkColorForChannelHeader(std::string_view header) {
    return lookup(header, false, [](const Keys& k) { return k.header; });
}

const QColor& inkColorForChannelName(std::string_view name) {
    // The name keys hold no "#", so it is dropped here; the header keys hold one, so there it has
    // to stay.
    return lookup(name, true, [](const Keys& k) { return k.name; });
}

const QColor& inkColorForInkName(std::string_view name) {
    return lookup(name, false, [](const Keys& k) { return k.ink; });
}

}  // namespace palomir
