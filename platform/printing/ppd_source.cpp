#include "platform/printing/ppd_source.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

namespace palomir {

namespace {
std::mutex currentMutex;
std::shared_ptr<PpdSource>& currentSlot() {
    static std::shared_ptr<PpdSource> slot;
    return slot;
}

// Regular files only: a FIFO or device named like a PPD must not block the caller.
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}
}  // namespace

std::shared_ptr<PpdSource> PpdSource::current() {
    std::lock_guard lock(currentMutex);
    auto& slot = currentSlot();
    if (!slot) slot = std::make_shared<CupsPpdSource>();
    return slot;
}

void PpdSource::setCurrent(std::shared_ptr<PpdSource> source) {
    std::lock_guard lock(currentMutex);
    currentSlot() = std::move(source);
}

std::optional<std::string> CupsPpdSource::ppdBytes(const std::string& queueName) const {
    if (queueName.empty()) return std::nullopt;
    char path[1024] = "";
    time_t modtime = 0;
    // Still the one call that hands over a queue's PPD file unchanged.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    http_status_t status = cupsGetPPD3(CUPS_HTTP_DEFAULT, queueName.c_str(), &modtime, path, sizeof path);
#pragma GCC diagnostic pop
    if (status != HTTP_STATUS_OK || path[0] == '\0') return std::nullopt;
    auto bytes = readRegularFile(path);
    ::unlink(path);  // a temporary copy made for us
    return bytes;
}

std::optional<std::string> FolderPpdSource::ppdBytes(const std::string& queueName) const {
    // A queue name never holds a path separator; refuse one rather than leave the folder.
    if (queueName.empty() || queueName.find('/') != std::string::npos || queueName == "." || queueName == "..")
        return std::nullopt;
    return readRegularFile(folder_ / (queueName + ".ppd"));
}

}  // namespace palomir
