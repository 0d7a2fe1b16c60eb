#pragma once

#include <vector>

#include "store/print_job_record.h"

namespace palomir {

// How the print history hands a recorded job to the print layout window it brought forward
// (through WindowOpener): the job's record and its image rows, in id order.
class PrintJobReopening {
public:
    virtual ~PrintJobReopening() = default;
    virtual void reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) = 0;
};

}  // namespace palomir
