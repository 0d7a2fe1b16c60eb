#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace palomir {

// What QuadToneRIP's installer did with one curve.
struct QuadCurveInstallOutcome {
    struct Skipped {  // the installer named the curve and refused it
        std::string reason;
        bool operator==(const Skipped&) const = default;
    };
    struct Stopped {  // the installer stopped before it reached the curves
        std::string reason;
        bool operator==(const Stopped&) const = default;
    };
    struct Installed {
        bool operator==(const Installed&) const = default;
    };
    struct NotListed {  // the output does not show the curve as installed
        bool operator==(const NotListed&) const = default;
    };
    std::variant<Skipped, Stopped, Installed, NotListed> value;

    static QuadCurveInstallOutcome skipped(std::string reason) { return {Skipped{std::move(reason)}}; }
    static QuadCurveInstallOutcome stopped(std::string reason) { return {Stopped{std::move(reason)}}; }
    static QuadCurveInstallOutcome installed() { return {Installed{}}; }
    static QuadCurveInstallOutcome notListed() { return {NotListed{}}; }
    bool isInstalled() const { return std::holds_alternative<Installed>(value); }
    bool operator==(const QuadCurveInstallOutcome&) const = default;
};

// Installs a just-written .quad into QuadToneRIP and tells the user what happened.
// Subsystem 2 never reaches the RIP layer directly: the shell registers rip/'s installer.
class QuadCurveInstaller {
public:
    virtual ~QuadCurveInstaller() = default;
    // True only when the curve was installed.
    virtual bool installQuadCurve(const std::string& printerFolder, const std::string& curveName) = 0;
};

void registerQuadCurveInstaller(std::shared_ptr<QuadCurveInstaller> installer);
// nullptr when none is registered: then nothing is installed.
std::shared_ptr<QuadCurveInstaller> currentQuadCurveInstaller();

// QuadToneRIP's root folder: PALOMIR_QTR_ROOT, else the setting "QuadToneRIPRoot", else
// /Library/Printers/QTR (the RIP is not packaged for Linux, so it may live anywhere).
std::filesystem::path quadToneRIPRoot();

}  // namespace palomir
