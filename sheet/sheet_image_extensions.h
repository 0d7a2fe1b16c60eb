#pragma once

#include <set>
#include <string>

namespace palomir {

// The lower-case file extensions a sheet takes as images, by drop or by the window's file
// routing.
inline const std::set<std::string>& sheetImageExtensions() {
    static const std::set<std::string> extensions{"jpg", "jpeg", "tif", "tiff", "png", "gif", "bmp", "psd"};
    return extensions;
}

}  // namespace palomir
