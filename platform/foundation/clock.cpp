/*
 * Shares one clock without a reading function, built on first use.
 */
#include "platform/foundation/clock.h"

namespace palomir {

const Clock& Clock::system() {
    static const Clock clock;
    return clock;
}

}  // namespace palomir
