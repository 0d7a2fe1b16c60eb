#include "linearization/linearization_writers.h"

namespace palomir {

LinearizationWriters& linearizationWriters() {
    static LinearizationWriters writers;
    return writers;
}

}  // namespace palomir
