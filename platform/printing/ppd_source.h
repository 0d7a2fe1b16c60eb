#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace palomir {

// Where a print queue's PPD comes from: the CUPS server in the application, a folder of
// files in tests (cupsd rewrites the PPDs it installs, so exact bytes need a folder).
class PpdSource {
public:
    virtual ~PpdSource() = default;
    // The PPD's bytes exactly as stored, or none when the queue has no readable PPD.
    virtual std::optional<std::string> ppdBytes(const std::string& queueName) const = 0;

    static std::shared_ptr<PpdSource> current();  // CUPS unless replaced
    static void setCurrent(std::shared_ptr<PpdSource> source);  // nullptr restores CUPS
};

// cupsGetPPD3 on the default server: the files under /etc/cups/ppd are not world-readable.
class CupsPpdSource : public PpdSource {
public:
    std::optional<std::string> ppdBytes(const std::string& queueName) const override;
};

// <folder>/<queue name>.ppd
class FolderPpdSource : public PpdSource {
public:
    explicit FolderPpdSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::string> ppdBytes(const std::string& queueName) const override;

private:
    std::filesystem::path folder_;
};

}  // namespace palomir
