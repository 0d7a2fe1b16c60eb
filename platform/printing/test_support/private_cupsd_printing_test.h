#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/private_cupsd.h"

namespace palomir {

// The private cupsd with libcups' own printer list and PPDs over it, for tests whose fixture
// has another base; the list and PPDs go back to their defaults when it goes.
class PrivateCupsdPrinters {
public:
    // Nothing where the private cupsd cannot start; `why` says what happened.
    static std::unique_ptr<PrivateCupsdPrinters> attach(std::string* why) {
        auto cupsd = testing::PrivateCupsd::attach(why);
        if (!cupsd) return nullptr;
        PpdSource::setCurrent(std::make_shared<CupsPpdSource>());
        CupsPrinters::setCurrent(std::make_shared<LibCupsPrinters>());
        return std::unique_ptr<PrivateCupsdPrinters>(new PrivateCupsdPrinters(std::move(cupsd)));
    }
    ~PrivateCupsdPrinters() {
        PpdSource::setCurrent(nullptr);
        CupsPrinters::setCurrent(nullptr);
    }
    testing::PrivateCupsd& cupsd() const { return *cupsd_; }

private:
    explicit PrivateCupsdPrinters(std::unique_ptr<testing::PrivateCupsd> cupsd) : cupsd_(std::move(cupsd)) {}
    std::unique_ptr<testing::PrivateCupsd> cupsd_;
};

// Tests that print through the private cupsd, with libcups' own printer list and PPDs; they
// skip where the private cupsd cannot start.
class PrivateCupsdPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        printers_ = PrivateCupsdPrinters::attach(&why);
        if (!printers_) GTEST_SKIP() << why;
    }
    void TearDown() override { printers_.reset(); }

    std::unique_ptr<PrivateCupsdPrinters> printers_;
};

}  // namespace palomir
