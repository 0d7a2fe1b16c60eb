#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace palomir {

class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ProcessResult {
    int exitStatus = -1;  // exit code, or -1 when killed by a signal
    int terminatingSignal = 0;
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;
    // The child wrote more than outputLimit to a stream; the rest was read and dropped.
    bool outputTruncated = false;
};

// Runs an executable with an argument vector, never through a shell.
struct ProcessRunner {
    std::filesystem::path executable;  // absolute, or looked up on PATH
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    std::map<std::string, std::string> environmentAdditions;
    std::optional<std::string> standardInput;
    std::optional<std::chrono::milliseconds> timeout;  // the child is killed when it runs out
    // Standard error goes into the standard output pipe, so the two keep their arrival
    // order; standardError stays empty.
    bool mergeOutput = false;
    // Most bytes kept of each stream; a child that writes more still runs to its end.
    std::size_t outputLimit = 64u * 1024 * 1024;

    // Throws ProcessError when the executable is missing or cannot be started, or when its
    // end cannot be awaited (another part of the process reaped it).
    ProcessResult run() const;
};

// Sets a variable for this process alone: children that ProcessRunner starts get the value it
// had before (or go without it, when it had none), unless their environmentAdditions name it.
// Call first thing in main, before any thread starts: the environment is not safe to change
// while threads read it.
void setEnvironmentForThisProcessOnly(const std::string& name, const std::string& value);

}  // namespace palomir
