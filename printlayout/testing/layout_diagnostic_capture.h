#pragma once

// Keeps the print layout's "[SheetLayout] " lines for the life of the object instead of
// writing them to the standard output.

#include <mutex>
#include <string>
#include <vector>

#include "printlayout/printing/layout_diagnostics.h"

namespace palomir::testing {

class LayoutDiagnosticCapture {
public:
    LayoutDiagnosticCapture() {
        setLayoutDiagnosticSink([this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        });
    }
    ~LayoutDiagnosticCapture() { setLayoutDiagnosticSink({}); }
    LayoutDiagnosticCapture(const LayoutDiagnosticCapture&) = delete;
    LayoutDiagnosticCapture& operator=(const LayoutDiagnosticCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace palomir::testing
