#pragma once

#include <filesystem>
#include <optional>

namespace palomir {

// libvips hands BMP and PSD files to ImageMagick, whose other coders (XPM, SVG, PostScript
// through Ghostscript, ...) our programs must never reach, whatever the system's policy
// allows. Our policy folder holds a policy.xml that denies every coder but BMP and PSD read;
// ImageMagick reads the folder named by MAGICK_CONFIGURE_PATH first.

// Points MAGICK_CONFIGURE_PATH at our policy folder for this process alone (children started
// through ProcessRunner get the user's own value back, or none). Called first thing in main
// of every program that starts libvips, before any thread starts: the environment is not
// safe to change once threads read it. False when no policy folder was found.
bool confineImageMagick();

// <program folder>/../share/palomir-pro/imagemagick when it holds policy.xml (an installed
// program, and the application in the build tree), else the build tree's copy. Nothing
// when neither holds one.
std::optional<std::filesystem::path> imageMagickPolicyFolder();

// Whether MAGICK_CONFIGURE_PATH names exactly our policy folder. ImageMagick stays blocked
// in a process where it does not.
bool imageMagickConfined();

}  // namespace palomir
