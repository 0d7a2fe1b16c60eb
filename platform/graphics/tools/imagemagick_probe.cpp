// imagemagick_probe [--confined] FILE...: hands each file straight to ImageMagick's loader,
// past the kind check and the loader blocking of the programs, and prints what ImageMagick
// made of it: "NAME: decoded WxH" or "NAME: refused: REASON". With --confined the process
// first sets our policy as the programs' main does, and prints "policy: FOLDER".
#include <cstdio>
#include <cstring>
#include <string>

#include <vips/vips8>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/imagemagick_policy.h"

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--confined") == 0) {
        first = 2;
        if (!palomir::confineImageMagick()) {
            std::fprintf(stderr, "imagemagick_probe: no policy folder was found\n");
            return 2;
        }
        std::printf("policy: %s\n", palomir::imageMagickPolicyFolder()->c_str());
    }
    if (VIPS_INIT(argv[0]) != 0) return 2;
    for (int i = first; i < argc; ++i) {
        const std::string bytes = palomir::readFile(argv[i], 16u << 20);
        VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
        try {
            vips::VImage image;
            vips::VImage::call("magickload_buffer", vips::VImage::option()->set("buffer", blob)->set("out", &image));
            (void)image.avg();
            std::printf("%s: decoded %dx%d\n", argv[i], image.width(), image.height());
        } catch (const vips::VError& error) {
            std::string reason = error.what();
            for (char& c : reason)
                if (c == '\n') c = ' ';
            std::printf("%s: refused: %s\n", argv[i], reason.c_str());
            vips_error_clear();
        }
        vips_area_unref(VIPS_AREA(blob));
    }
    return 0;
}
