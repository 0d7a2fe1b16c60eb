#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

// Where print queues' PPDs come from: the CUPS server in the application, a folder of
// files in tests (cupsd rewrites the PPDs it installs, so exact bytes need a folder).
class PpdSource {
public:
    virtual ~PpdSource() = default;
    // Every queue that may have a PPD, in the server's (or folder's) listing order.
    virtual std::vector<std::string> queueNames() const = 0;
    // The PPD's bytes exactly as stored, or none when the queue has no readable PPD.
    virtual std::optional<std::string> ppdBytes(const std::string& queueName) const = 0;
    std::optional<std::string> ppdText(const std::string& queueName) const { return ppdBytes(queueName); }

    static std::shared_ptr<PpdSource> current();                // CUPS unless replaced
    static void setCurrent(std::shared_ptr<PpdSource> source);  // nullptr restores CUPS
};

// cupsGetPPD3 on the default server: the files under /etc/cups/ppd are not world-readable.
// Each queue's last copy is kept in a private folder with the server's modification time,
// so asking again only revalidates it (the server answers "not modified").
class CupsPpdSource : public PpdSource {
public:
    CupsPpdSource() = default;
    ~CupsPpdSource() override;
    CupsPpdSource(const CupsPpdSource&) = delete;
    CupsPpdSource& operator=(const CupsPpdSource&) = delete;

    std::vector<std::string> queueNames() const override;
    std::optional<std::string> ppdBytes(const std::string& queueName) const override;

    // How many answers came from a kept copy the server called unchanged.
    std::size_t revalidatedCopies() const;

private:
    struct Copy {
        std::time_t modtime = 0;
        std::filesystem::path file;
        std::string bytes;
    };
    std::optional<std::filesystem::path> folder() const;  // created on first use
    mutable std::mutex mutex_;
    mutable std::optional<std::filesystem::path> folder_;
    mutable std::map<std::string, Copy> copies_;
    mutable std::size_t revalidated_ = 0;
};

// <folder>/<queue name>.ppd; the queues are the folder's "*.ppd" entries (exact case).
class FolderPpdSource : public PpdSource {
public:
    explicit FolderPpdSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<std::string> queueNames() const override;
    std::optional<std::string> ppdBytes(const std::string& queueName) const override;

private:
    std::filesystem::path folder_;
};

}  // namespace palomir
