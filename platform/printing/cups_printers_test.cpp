/*
 * Checks which name is shown for a queue, with a fixed list in place of libcups. One table holds
 * the cases, and a failure prints the queue asked for, so the empty name prints nothing after the
 * message.
 */
#include "platform/printing/cups_printers.h"

#include <gtest/gtest.h>

#include "platform/printing/test_support/fake_printers.h"

namespace palomir {
namespace {

TEST(CupsPrinters, DisplayNameIsTheQueuesDescriptionElseTheNameGiven) {
    const auto printers = print_test::fakePrinters({{"Studio_P900", "Studio P900"}, {"Proofer", "Proofer"}});
    const struct {
        const char* queue;
        const char* shown;
    } cases[] = {
        {"Studio_P900", "Studio P900"},
        {"Studio P900", "Studio P900"},  // already the description
        {"Proofer", "Proofer"},
        {"Gone_Queue", "Gone_Queue"},  // a queue that vanished keeps its own name
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(printers->displayName(c.queue), c.shown) << c.queue;
}

}  // namespace
}  // namespace palomir
