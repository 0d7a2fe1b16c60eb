#pragma once

// This computer's printers as a test or a screenshot lists them, so that nothing asks the
// machine's CUPS server.

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "platform/printing/cups_printers.h"

namespace palomir::print_test {

// The queues a test names, in its order; the test may change the list between steps. It
// counts how often the list was asked for.
struct FakePrinters : CupsPrinters {
    FakePrinters() = default;
    explicit FakePrinters(std::vector<CupsDestination> destinations) : list(std::move(destinations)) {}

    std::vector<CupsDestination> destinations() const override {
        ++lookups;
        return list;
    }

    bool printSystemAnswers() const override { return !printSystemDown; }

    std::vector<CupsDestination> list;
    bool printSystemDown = false;
    mutable std::atomic<int> lookups{0};
};

inline std::shared_ptr<FakePrinters> fakePrinters(std::vector<CupsDestination> destinations = {}) {
    return std::make_shared<FakePrinters>(std::move(destinations));
}

// A list installed as CupsPrinters::current() for as long as this lives; libcups' own list
// comes back when it goes. `->list` changes what the application sees next.
class InstalledPrinters {
public:
    explicit InstalledPrinters(std::vector<CupsDestination> destinations = {})
        : printers_(fakePrinters(std::move(destinations))) {
        CupsPrinters::setCurrent(printers_);
    }
    ~InstalledPrinters() { CupsPrinters::setCurrent(nullptr); }
    InstalledPrinters(const InstalledPrinters&) = delete;
    InstalledPrinters& operator=(const InstalledPrinters&) = delete;

    FakePrinters* operator->() const { return printers_.get(); }
    const std::shared_ptr<FakePrinters>& shared() const { return printers_; }

private:
    std::shared_ptr<FakePrinters> printers_;
};

}  // namespace palomir::print_test
