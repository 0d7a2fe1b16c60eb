/*
 * Finds or starts a cupsd for tests and points this process's environment at it. attach() gets the
 * folder from serverFolder(), reads the address and root from its env file, saves three variables
 * and overwrites them; the destructor puts them back. A server named by PALOMIR_TEST_CUPS_DIR
 * takes precedence and is not stopped here, while one started here serves later calls too. The
 * environment belongs to the whole process, so overlapping attachments must end in reverse order.
 */
#include "platform/testing/private_cupsd.h"

#include <cups/cups.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/foundation/folders.h"
#include "platform/foundation/process_runner.h"

namespace palomir::testing {

namespace {

const std::filesystem::path kScript = std::filesystem::path(PALOMIR_SOURCE_DIR) / "scripts" / "test-cups";

// A cupsd this process started itself because no fixture had; stopped at exit.
struct OwnServer {
    // Set only after a successful start; while it is empty the destructor has nothing to stop.
    std::filesystem::path dir;
    std::string error;
    ~OwnServer() {
        if (dir.empty()) return;
        try {
            // An exception leaving a destructor would end the process, so a failed stop is
            // swallowed and the folder is removed regardless.
            ProcessRunner{kScript, {"stop", dir.string()}}.run();
        } catch (...) {
        }
        std::error_code ec;
        std::filesystem::remove_all(dir.parent_path(), ec);
    }
};

std::optional<std::filesystem::path> serverFolder(std::string& error) {
    // A variable that is set but empty counts as unset. A named folder without an env file is an
    // error, with no fallback to an own server.
    if (const char* shared = std::getenv("PALOMIR_TEST_CUPS_DIR"); shared && *shared) {
        if (std::filesystem::exists(std::filesystem::path(shared) / "env")) return std::filesystem::path(shared);
        error = "the suite's private cupsd did not start (no env in " + std::string(shared) + ")";
        return std::nullopt;
    }
    static OwnServer own;
    static std::once_flag once;
    // Start once per process. A failed run is remembered in own.error, so later calls report it
    // again without another wait of up to 60 seconds.
    std::call_once(once, [] {
        const auto parent = makePrivateTemporaryDirectory("palomir-cupsd");
        // Run as root, cupsd runs its filters as an unprivileged account, which has to reach the
        // capture folder inside.
        using std::filesystem::perms;
        std::filesystem::permissions(
            parent, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
        const auto dir = parent / "server";
        ProcessRunner runner{kScript, {"start", dir.string()}};
        // Puts the script's error output into standardOutput, which the failure message below
        // quotes.
        runner.mergeOutput = true;
        runner.timeout = std::chrono::seconds(60);
        try {
            auto result = runner.run();
            if (result.exitStatus == 0)
                own.dir = dir;
            else
                own.error = "scripts/test-cups could not start cupsd: " + result.standardOutput;
        } catch (const std::exception& e) {
            own.error = e.what();
        }
        if (own.dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(parent, ec);
        }
    });
    if (own.dir.empty()) {
        error = own.error;
        return std::nullopt;
    }
    return own.dir;
}

// Keeps unset apart from empty, so that restore() can unset a variable that was not there before.
std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

struct PrivateCupsd::Saved {
    std::optional<std::string> server, serverRoot, home;
};

std::unique_ptr<PrivateCupsd> PrivateCupsd::attach(std::string* why) {
    std::string error;
    auto dir = serverFolder(error);
    if (!dir) {
        if (why) *why = error;
        return nullptr;
    }
    std::ifstream env(*dir / "env");
    std::string line, server, root;
    while (std::getline(env, line)) {
        // The "=" in the prefix keeps a CUPS_SERVERROOT line from matching here; 12 and 16 are the
        // lengths of the two prefixes.
        if (line.rfind("CUPS_SERVER=", 0) == 0) server = line.substr(12);
        if (line.rfind("CUPS_SERVERROOT=", 0) == 0) root = line.substr(16);
    }
    if (server.empty() || root.empty()) {
        if (why) *why = "unreadable " + (*dir / "env").string();
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<PrivateCupsd> cupsd(new PrivateCupsd);
    // Filled before the home folder is made, because the destructor reads saved_ even if that step
    // throws.
    cupsd->saved_ =
        std::make_unique<Saved>(Saved{variable("CUPS_SERVER"), variable("CUPS_SERVERROOT"), variable("HOME")});
    cupsd->server_ = server;
    cupsd->serverRoot_ = root;
    cupsd->home_ = makePrivateTemporaryDirectory("palomir-cups-home");
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
    ::setenv("HOME", cupsd->home_.c_str(), 1);
    // libcups keeps the server per thread; this thread may have asked already.
    cupsSetServer(server.c_str());
    return cupsd;
}

PrivateCupsd::~PrivateCupsd() {
    restore("CUPS_SERVER", saved_->server);
    restore("CUPS_SERVERROOT", saved_->serverRoot);
    restore("HOME", saved_->home);
    // Null drops this thread's server, so libcups looks it up again from the restored environment.
    cupsSetServer(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
}

}  // namespace palomir::testing
