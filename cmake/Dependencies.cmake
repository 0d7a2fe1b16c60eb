# Every outside library comes from a Debian 12 package installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(EXPAT REQUIRED)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(SQLite3 REQUIRED)

pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
# libvips' ImageMagick module is loaded by name (platform/graphics/image.cpp).
pkg_check_modules(GMODULE REQUIRED IMPORTED_TARGET gmodule-no-export-2.0)
# Overlay text is measured with the Pango that libvips draws its text with.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)

# CUPS ships no CMake package; cups-config is its own query tool.
find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
find_library(CUPS_LIBRARY cups REQUIRED)
add_library(Palomir::Cups INTERFACE IMPORTED)
target_include_directories(Palomir::Cups INTERFACE ${CUPS_INCLUDE_DIR})
target_link_libraries(Palomir::Cups INTERFACE ${CUPS_LIBRARY})
# cups/raster.h and the PPD interpreter of raster headers.
find_library(CUPSIMAGE_LIBRARY cupsimage REQUIRED)
add_library(Palomir::CupsImage INTERFACE IMPORTED)
target_link_libraries(Palomir::CupsImage INTERFACE ${CUPSIMAGE_LIBRARY} Palomir::Cups)
find_package(ZLIB REQUIRED)

if(PALOMIR_WITH_UI)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport DBus Network Test)
  set(CMAKE_AUTOMOC ON)
endif()
