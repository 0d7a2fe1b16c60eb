#pragma once

#include <cstdint>
#include <string>

namespace palomir {

// Keeps the machine from idle sleep while long unattended work runs (the batch print
// queue). begin answers a token that end releases; an implementation without a session
// bus does nothing.
class ProcessActivity {
public:
    using Token = std::uint64_t;
    virtual ~ProcessActivity() = default;
    virtual Token begin(const std::string& reason) = 0;
    virtual void end(Token token) = 0;
};

// Does nothing: where no sleep inhibition is available.
class NoProcessActivity : public ProcessActivity {
public:
    Token begin(const std::string&) override { return ++last_; }
    void end(Token) override {}

private:
    Token last_ = 0;
};

}  // namespace palomir
