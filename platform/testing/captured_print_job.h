#pragma once

#include <map>
#include <optional>
#include <string>

namespace palomir::testing {

// A job the private cupsd's capture queues (Capture_Raster, Capture_PDF) completed.
struct CapturedPrintJob {
    std::string bytes;                           // the queue's input, byte for byte
    std::map<std::string, std::string> options;  // the filter's options, read by cupsParseOptions
};

// The highest job id the attached private cupsd knows for the queue, finished or not; 0 for none.
int latestCupsJob(const std::string& queue);

// Waits at most 60 s for the job to complete on the attached private cupsd (PrivateCupsd),
// then reads what its queue captured. None when it does not complete or nothing was kept.
std::optional<CapturedPrintJob> waitForCapturedJob(const std::string& queue, int jobID);

}  // namespace palomir::testing
