/*
 * Holds each idle lock as an open descriptor filed under its token: begin adds one, end closes it
 * and the destructor closes what is left. One mutex guards the counter and the map.
 */
#include "platform/ui/login_manager_activity.h"

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace palomir {

LoginManagerActivity::~LoginManagerActivity() {
    for (const auto& [token, fd] : descriptors_) ::close(fd);
}

ProcessActivity::Token LoginManagerActivity::begin(const std::string& reason) {
    std::lock_guard lock(mutex_);
    // Counted before anything can fail, so a call that gets no lock still returns a token of its
    // own.
    const Token token = ++last_;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return token;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << QStringLiteral("idle") << QStringLiteral("Palomir-Pro") << QString::fromStdString(reason)
         << QStringLiteral("block");
    // This may wait up to 5000 ms with the mutex held, and end or heldLocks on another thread
    // waits with it.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid() || !reply.value().isValid()) return token;
    // The reply's descriptor closes with it; keep a copy of our own until end().
    const int fd = ::dup(reply.value().fileDescriptor());
    if (fd >= 0) descriptors_[token] = fd;
    return token;
}

void LoginManagerActivity::end(Token token) {
    std::lock_guard lock(mutex_);
    auto found = descriptors_.find(token);
    // Tokens that never got a lock or have already ended are not in the map.
    if (found == descriptors_.end()) return;
    ::close(found->second);
    descriptors_.erase(found);
}

std::size_t LoginManagerActivity::heldLocks() const {
    std::lock_guard lock(mutex_);
    return descriptors_.size();
}

}  // namespace palomir
