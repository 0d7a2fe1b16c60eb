#pragma once

// The print layout's RIP-side tests: the window's fixture with a RIP context whose
// QuadToneRIP and VarnelRIP roots lie in a folder of the test's own. Each test adds its
// printers, tools and folders to `ctx` and installs the RIP side's factory over it.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include "rip/rip_paths.h"

namespace palomir::testing {

class RipSideTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        ctx.paths.quadToneRIPRoot = rip.path() / "QTR";
        ctx.paths.varnelRIPRoot = rip.path() / "VarnelRIP";
    }

    TempDir rip;
    RipContext ctx;
};

}  // namespace palomir::testing
