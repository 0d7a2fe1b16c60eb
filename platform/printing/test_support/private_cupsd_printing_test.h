#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/private_cupsd.h"

namespace palomir {

// Tests that print through the private cupsd, with libcups' own printer list and PPDs; they
// skip where the private cupsd cannot start.
class PrivateCupsdPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        cupsd_ = testing::PrivateCupsd::attach(&why);
        if (!cupsd_) GTEST_SKIP() << why;
        PpdSource::setCurrent(std::make_shared<CupsPpdSource>());
        CupsPrinters::setCurrent(std::make_shared<LibCupsPrinters>());
    }
    void TearDown() override {
        PpdSource::setCurrent(nullptr);
        CupsPrinters::setCurrent(nullptr);
    }

    std::unique_ptr<testing::PrivateCupsd> cupsd_;
};

}  // namespace palomir
