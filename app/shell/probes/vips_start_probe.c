/* Preloaded into a launched program by the launch tests (LD_PRELOAD): each start of libvips
 * appends a line to the file PALOMIR_VIPS_START_PROBE names, then goes on to libvips' own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int vips_init(const char* argv0) {
    const char* record = getenv("PALOMIR_VIPS_START_PROBE");
    if (record) {
        const int fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char line[] = "vips_init\n";
            if (write(fd, line, sizeof line - 1) < 0) { /* the test sees no line */
            }
            close(fd);
        }
    }
    int (*start)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "vips_init");
    return start ? start(argv0) : -1;
}
