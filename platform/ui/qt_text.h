#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace palomir {

// The engine speaks UTF-8 strings and byte paths; Qt speaks QString. File names go
// through QFile's codec so names that are not UTF-8 survive the round trip.
inline QString toQString(const std::string& s) { return QString::fromStdString(s); }
inline std::string fromQString(const QString& s) { return s.toStdString(); }
inline QString pathToQString(const std::filesystem::path& p) { return QFile::decodeName(p.native().c_str()); }
inline std::filesystem::path pathFromQString(const QString& s) {
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

}  // namespace palomir
