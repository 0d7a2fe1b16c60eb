#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace palomir::testing {

// The suite's private cupsd (scripts/test-cups) with its fixture queues QTR_Fixture,
// Varnel_Fixture and Plain_Fixture. Under CTest the fixture started it and named its
// folder in PALOMIR_TEST_CUPS_DIR; a test binary run by hand starts one for the process
// and stops it at exit. Attaching sets CUPS_SERVER and CUPS_SERVERROOT (so lpoptions as
// root writes under the private folder, never /etc/cups) and points HOME at a private
// folder; the destructor restores all three.
class PrivateCupsd {
public:
    // Nothing when no cupsd can run here (the caller skips); `why` says what happened.
    static std::unique_ptr<PrivateCupsd> attach(std::string* why = nullptr);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    const std::string& server() const { return server_; }  // "127.0.0.1:PORT"
    const std::filesystem::path& serverRoot() const { return serverRoot_; }

private:
    PrivateCupsd() = default;
    struct Saved;
    std::string server_;
    std::filesystem::path serverRoot_;
    std::filesystem::path home_;
    std::unique_ptr<Saved> saved_;
};

}  // namespace palomir::testing
