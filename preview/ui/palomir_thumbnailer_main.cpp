// palomir-thumbnailer -s SIZE INPUT OUTPUT: the file manager's thumbnailer for the
// application's documents.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <QtGui/QGuiApplication>

#include "preview/ui/thumbnail.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: palomir-thumbnailer -s SIZE INPUT OUTPUT.png  (SIZE from 16 to 4096)\n");
    return 2;
}

std::optional<int> parseSize(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 16 || value > 4096) return std::nullopt;
    return value;
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "-s") return usage();
    const auto size = parseSize(argv[2]);
    if (!size) return usage();
    const std::string input = argv[3];
    const std::string output = argv[4];

    // Thumbnailers run without a display, home folder or network (GNOME sandboxes them);
    // the toolkit's own chatter would only garble the one line of error we promise.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quiet);
    QGuiApplication app(argc, argv);

    palomir::PreviewViewController controller;
    controller.loadView();
    std::optional<palomir::PreviewError> failure;
    controller.preparePreviewOfFileAtURL(input, [&](std::optional<palomir::PreviewError> error) { failure = error; });
    if (failure) {
        std::fprintf(stderr, "palomir-thumbnailer: %s: %s\n", input.c_str(), failure->localizedDescription.c_str());
        return 1;
    }
    const std::string problem = palomir::writePNG(palomir::renderThumbnail(controller, *size), output);
    if (!problem.empty()) {
        std::fprintf(stderr, "palomir-thumbnailer: %s: %s\n", output.c_str(), problem.c_str());
        return 1;
    }
    return 0;
}
