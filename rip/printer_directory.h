#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

class CupsPrinters;
class PpdSource;
class PrinterStatusCache;

// The head of a PPD, up to its first "*OpenUI": nick name, the RIP its "*cupsFilter"
// lines name, and whether it names a vendor colour-matching mode.
class PPDFilterProbe {
public:
    enum class FilterKind { quadToneRIP, varnelRIP, umbragraph, none };
    struct Header {
        std::optional<std::string> nickName;
        FilterKind kind = FilterKind::none;
        bool hasVendorColorMatchingName = false;
        bool operator==(const Header&) const = default;
    };

    explicit PPDFilterProbe(std::shared_ptr<PpdSource> ppds) : ppds_(std::move(ppds)) {}
    // Over whatever PpdSource::current() is at each call, each source scanned once and never
    // refreshed: the application's source stays for the whole run, and a source a test installs
    // later is the one read, not the one in place when the probe was first asked.
    static std::shared_ptr<PPDFilterProbe> shared();

    static Header parseHeader(std::string_view text);
    // Every queue's PPD read once (ISO Latin-1); a RIP header is not replaced by a plain
    // one of the same nick name.
    std::map<std::string, Header> headersByNickName();
    // How many PPDs the scan has read (the scan runs at most once).
    int ppdReads() const { return ppdReads_.load(); }

private:
    bool followsCurrent_ = false;
    std::shared_ptr<PpdSource> ppds_;
    std::mutex mutex_;
    std::optional<std::map<std::string, Header>> cache_;
    std::shared_ptr<PpdSource> cacheSource_;  // the source cache_ was read from
    std::atomic<int> ppdReads_{0};
};

struct PrinterDriverKind {
    enum class Case { quadToneRIP, varnelRIP, umbragraph, standard };
    Case kind = Case::standard;
    std::optional<std::string> version;  // only for the two RIPs

    static PrinterDriverKind quadToneRIP(std::optional<std::string> v = {}) {
        return {Case::quadToneRIP, std::move(v)};
    }
    static PrinterDriverKind varnelRIP(std::optional<std::string> v = {}) { return {Case::varnelRIP, std::move(v)}; }
    static PrinterDriverKind umbragraph() { return {Case::umbragraph, {}}; }
    static PrinterDriverKind standard() { return {Case::standard, {}}; }

    // The type text (a queue's make and model), falling back on the PPD headers.
    static PrinterDriverKind classify(std::string_view printerType, PPDFilterProbe& probe);
    // The first blank-separated word that starts with a digit, holds a "." and only
    // digits and "."; a bare model number is none.
    static std::optional<std::string> versionWord(std::string_view text);

    bool isRIP() const { return kind != Case::standard; }
    bool operator==(const PrinterDriverKind&) const = default;
};

struct PrinterEntry {
    std::string queueName;
    std::string displayName;
    std::string driverDescription;
    PrinterDriverKind kind;
    bool isOnline = true;
    bool operator==(const PrinterEntry&) const = default;
};

// The printers of this computer's CUPS server with their driver kind and online state.
class PrinterDirectory {
public:
    PrinterDirectory(std::shared_ptr<CupsPrinters> printers, std::shared_ptr<PPDFilterProbe> probe,
                     std::shared_ptr<PrinterStatusCache> status);
    // Over whatever CupsPrinters::current() and PrinterStatusCache::shared() are at each call,
    // so a printer list or status cache installed later (by a test) is the one asked.
    static PrinterDirectory& shared();

    // Online first, then file-manager order of the display names, then queue names.
    std::vector<PrinterEntry> printers(bool ripOnly) const;
    // The queue whose display name or queue name equals the text.
    std::optional<std::string> queueID(const std::string& displayName) const;
    PrinterDriverKind classify(std::string_view printerType) const;

private:
    std::shared_ptr<CupsPrinters> printers() const;
    std::shared_ptr<PrinterStatusCache> status() const;

    bool followsCurrent_ = false;
    std::shared_ptr<CupsPrinters> printers_;
    std::shared_ptr<PPDFilterProbe> probe_;
    std::shared_ptr<PrinterStatusCache> status_;
};

}  // namespace palomir
