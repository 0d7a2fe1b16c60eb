#pragma once

// ThreadSanitizer sees only instrumented code. libvips and the libraries it loads (Pango,
// fontconfig, cairo and the font libraries among them) run their own worker threads and
// synchronise through GLib or their own locks, which it cannot observe, so their internal
// accesses read as races. A test program that drives libvips from several threads
// expands this macro once at namespace scope; reports in our own code stay on.
#define PALOMIR_TSAN_LIBRARY_SUPPRESSIONS                                                                     \
    extern "C" const char* __tsan_default_suppressions() {                                                    \
        return "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libgio-2.0.so\nrace:libvips.so\n"           \
               "race:liblcms2.so\nrace:libjpeg.so\nrace:libpng16.so\nrace:libtiff.so\nrace:libz.so\n"         \
               "race:libMagickCore\nrace:liborc-0.4.so\ncalled_from_lib:libvips.so.42\n"                      \
               "called_from_lib:libglib-2.0.so.0\ncalled_from_lib:libMagickCore-6.Q16.so.6\n"                 \
               "mutex:libgobject-2.0.so\nmutex:libglib-2.0.so\nrace:libfontconfig.so\nrace:libpango-1.0.so\n" \
               "race:libpangoft2-1.0.so\nrace:libpangocairo-1.0.so\nrace:libcairo.so\nrace:libharfbuzz.so\n"  \
               "race:libfreetype.so\ncalled_from_lib:libfontconfig.so.1\ncalled_from_lib:libpango-1.0.so.0\n" \
               "called_from_lib:libpangoft2-1.0.so.0\ncalled_from_lib:libpangocairo-1.0.so.0\n"               \
               "called_from_lib:libcairo.so.2\ncalled_from_lib:libharfbuzz.so.0\n";                           \
    }
