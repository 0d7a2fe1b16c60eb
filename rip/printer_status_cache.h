#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// Which printers CUPS reports offline, asked over IPP (CUPS-Get-Printers) in the
// background so the printer menu never waits for the network.
class PrinterStatusCache : public std::enable_shared_from_this<PrinterStatusCache> {
public:
    struct Snapshot {
        std::set<std::string> offlineDisplayNames;  // "printer-info" values
        bool isPopulated = false;
        bool operator==(const Snapshot&) const = default;
    };
    using AttributeGroup = std::map<std::string, std::vector<std::string>>;
    // The reply body of one posted request, or nothing.
    using Poster = std::function<std::optional<std::string>(std::string_view request, double timeoutSeconds)>;

    // The process-wide instance, posting to the server libcups uses, unless replaced.
    static std::shared_ptr<PrinterStatusCache> shared();
    // Tests install their own cache (made with a poster of canned replies); nullptr restores
    // the one posting to the server.
    static void setShared(std::shared_ptr<PrinterStatusCache> cache);
    static std::shared_ptr<PrinterStatusCache> make(Poster poster);

    // Starts a background refresh unless one is running (then this request and its
    // completion are dropped). The completion runs on the main queue, only when the offline
    // set changed or the snapshot was not yet populated. A failure changes nothing.
    void refresh(std::function<void()> completion);
    Snapshot snapshot() const;
    bool isRefreshing() const;

    // Blocks its thread; nothing on any failure.
    std::optional<std::set<std::string>> fetchOfflineDisplayNames(double timeoutSeconds) const;
    std::optional<std::string> postGetPrinters(double timeoutSeconds) const;

    static std::string ippRequest();
    static std::string ippAttribute(std::uint8_t tag, std::string_view name, std::string_view value);
    static std::string ippInteger(std::uint32_t value);
    static std::optional<std::vector<AttributeGroup>> parseAttributeGroups(std::string_view body);

private:
    explicit PrinterStatusCache(Poster poster) : poster_(std::move(poster)) {}
    Poster poster_;
    mutable std::mutex mutex_;
    Snapshot snapshot_;
    bool isRefreshing_ = false;
};

}  // namespace palomir
