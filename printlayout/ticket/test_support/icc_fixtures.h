#pragma once

// ICC profiles made by Little CMS for the catalogue's tests, pictures and benchmarks: an sRGB
// profile re-classed as an output (printer) profile, and its grey, CMYK and monitor kin.

#include <lcms2.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/foundation/atomic_file.h"

namespace palomir::icc_fixtures {

enum class Kind { printerRGB, printerGray, printerCMYK, monitorRGB };

inline std::string profileBytes(Kind kind) {
    cmsHPROFILE profile = nullptr;
    if (kind == Kind::printerGray) {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
    } else {
        profile = cmsCreate_sRGBProfile();
    }
    if (!profile) throw std::runtime_error("lcms2 made no profile");
    cmsSetDeviceClass(profile, kind == Kind::monitorRGB ? cmsSigDisplayClass : cmsSigOutputClass);
    if (kind == Kind::printerCMYK) cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetProfileVersion(profile, 2.1);  // a version Argyll's iccdump reads
    cmsUInt32Number size = 0;
    std::string bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    if (bytes.empty()) throw std::runtime_error("lcms2 could not save the profile");
    return bytes;
}

inline void writeProfile(const std::filesystem::path& file, Kind kind = Kind::printerRGB) {
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, profileBytes(kind));
}

// What Little CMS makes of a file: a printer profile of RGB data, or not.
inline bool lcmsSaysPrinterRGB(const std::filesystem::path& file) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(file.c_str(), "r");
    if (!profile) return false;
    const bool verdict = cmsGetDeviceClass(profile) == cmsSigOutputClass && cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return verdict;
}

}  // namespace palomir::icc_fixtures
