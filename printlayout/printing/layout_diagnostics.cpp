/*
 * Sends each diagnostic line to the installed sink, or to standard output when none is set.
 */
#include "printlayout/printing/layout_diagnostics.h"

#include <cstdio>
#include <mutex>

namespace palomir {

namespace {
std::mutex sinkLock;
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> installed;
    return installed;
}
}  // namespace

void layoutDiagnostic(const std::string& line) {
    // The lock stays held while the sink runs, so a sink must not call back into either function.
    std::lock_guard guard(sinkLock);
    if (sink()) {
        sink()(line);
        return;
    }
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void setLayoutDiagnosticSink(std::function<void(const std::string&)> newSink) {
    std::lock_guard guard(sinkLock);
    sink() = std::move(newSink);
}

}  // namespace palomir
