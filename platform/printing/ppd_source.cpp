#include "platform/printing/ppd_source.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/foundation/port.h"
#include "platform/foundation/regular_file.h"

namespace palomir {

namespace {
// Far above any real PPD (the largest drivers ship a few megabytes).
constexpr std::uint64_t kPpdSizeLimit = 64u << 20;

// Regular files only: a FIFO or device named like a PPD must not block the caller.
std::optional<std::string> readPpdFile(const std::filesystem::path& path) {
    auto file = readRegularFile(path, kPpdSizeLimit);
    if (!file) return std::nullopt;
    return std::move(file.bytes);
}
}  // namespace

std::shared_ptr<PpdSource> PpdSource::current() {
    return Port<PpdSource>::shared().currentOrInstall([] { return std::make_shared<CupsPpdSource>(); });
}

void PpdSource::setCurrent(std::shared_ptr<PpdSource> source) { Port<PpdSource>::shared().set(std::move(source)); }

CupsPpdSource::~CupsPpdSource() {
    if (folder_) {
        std::error_code ec;
        std::filesystem::remove_all(*folder_, ec);
    }
}

std::optional<std::filesystem::path> CupsPpdSource::folder() const {
    if (folder_) return folder_;
    std::string pattern = (privateTemporaryParent() / "palomir-ppd-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;  // mode 0700
    folder_ = pattern;
    return folder_;
}

std::vector<std::string> CupsPpdSource::queueNames() const {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance && dests[i].name) names.emplace_back(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

std::optional<std::string> CupsPpdSource::ppdBytes(const std::string& queueName) const {
    if (queueName.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto dir = folder();
    if (!dir) return std::nullopt;
    auto [it, fresh] = copies_.try_emplace(queueName);
    Copy& copy = it->second;
    if (fresh) copy.file = *dir / ("queue-" + std::to_string(copies_.size()) + ".ppd");

    char path[1024] = "";
    const std::string file = copy.file.string();
    if (file.size() >= sizeof path) return std::nullopt;
    file.copy(path, file.size());
    std::time_t modtime = copy.bytes.empty() ? 0 : copy.modtime;
    // Still the one call that hands over a queue's PPD file unchanged.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    http_status_t status = cupsGetPPD3(CUPS_HTTP_DEFAULT, queueName.c_str(), &modtime, path, sizeof path);
#pragma GCC diagnostic pop
    if (status == HTTP_STATUS_NOT_MODIFIED && !copy.bytes.empty()) {
        ++revalidated_;
        return copy.bytes;
    }
    if (status != HTTP_STATUS_OK || path[0] == '\0') {
        copies_.erase(it);
        return std::nullopt;
    }
    auto bytes = readPpdFile(path);
    if (!bytes) {
        copies_.erase(it);
        return std::nullopt;
    }
    // For a local server libcups may hand back a link to the server's own file: keep a
    // private copy in its place.
    if (std::filesystem::path(path) != copy.file) ::unlink(path);
    ::unlink(copy.file.c_str());
    copy.modtime = modtime;
    copy.bytes = *bytes;
    int fd = ::open(copy.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        size_t done = 0;
        while (done < bytes->size()) {
            ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    return bytes;
}

std::size_t CupsPpdSource::revalidatedCopies() const {
    std::lock_guard lock(mutex_);
    return revalidated_;
}

std::vector<std::string> FolderPpdSource::queueNames() const {
    std::vector<std::string> names;
    // readdir order, as the server's PPD folder would be listed.
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ppd") == 0)
            names.push_back(name.substr(0, name.size() - 4));
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> FolderPpdSource::ppdBytes(const std::string& queueName) const {
    // A queue name never holds a path separator; refuse one rather than leave the folder.
    if (queueName.empty() || queueName.find('/') != std::string::npos || queueName == "." || queueName == "..")
        return std::nullopt;
    return readPpdFile(folder_ / (queueName + ".ppd"));
}

}  // namespace palomir
