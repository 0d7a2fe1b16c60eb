// palomir-preview FILE: a window with the preview page of one file.
#include <cstdio>
#include <string>

#include <QtGui/QGuiApplication>

#include "preview/ui/preview_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: palomir-preview FILE\n");
        return 2;
    }
    // Has to exist before any window is made.
    QGuiApplication app(argc, argv);
    const std::string path = argv[1];
    palomir::PreviewWindow window(path);
    // A failed load is printed at once, yet the window still opens, and exit code 1 comes only
    // after it closes.
    if (window.failed())
        std::fprintf(stderr, "palomir-preview: %s: %s\n", path.c_str(), window.errorText().toStdString().c_str());
    window.show();
    app.exec();
    return window.failed() ? 1 : 0;
}
