#pragma once

#include <locale.h>

#include <cstdio>
#include <string>

namespace palomir {

// printf-style text for the engine's C-locale formats ("%.4f", "%+.2f"). The C locale is
// put in place for the calling thread only while formatting, so ramp keys and trace lines
// read the same whatever LC_NUMERIC the process runs with.
template <class... Args>
std::string cFormat(const char* format, Args... args) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    struct ThreadLocale {
        locale_t previous;
        explicit ThreadLocale(locale_t l) : previous(l ? uselocale(l) : static_cast<locale_t>(0)) {}
        ~ThreadLocale() {
            if (previous) uselocale(previous);
        }
    } scoped(cLocale);
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace palomir
