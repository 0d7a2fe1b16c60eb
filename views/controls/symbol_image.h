#pragma once

#include <QString>
#include <string>
#include <vector>

class QAbstractButton;

namespace palomir {

// Gives a button without an icon the first of the named symbols that the icon theme has,
// or else the fallback title and no icon. A button that already has an icon keeps it.
// Symbol names map onto icon names of the freedesktop naming scheme; an unmapped name
// never resolves.
void setSymbolImage(QAbstractButton& button, const std::vector<std::string>& candidates, const QString& fallbackTitle);

}  // namespace palomir
