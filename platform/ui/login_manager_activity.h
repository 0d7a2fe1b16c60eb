#pragma once

#include <map>
#include <mutex>

#include "platform/foundation/process_activity.h"

namespace palomir {

// Idle inhibition through systemd-logind: Inhibit("idle", …, "block") on the system bus
// hands back a descriptor that holds the lock until it is closed. Without a system bus or
// logind, begin answers a token that holds nothing.
class LoginManagerActivity : public ProcessActivity {
public:
    ~LoginManagerActivity() override;
    Token begin(const std::string& reason) override;
    void end(Token token) override;
    // Descriptors held now (tests).
    std::size_t heldLocks() const;

private:
    mutable std::mutex mutex_;
    std::map<Token, int> descriptors_;
    Token last_ = 0;
};

}  // namespace palomir
