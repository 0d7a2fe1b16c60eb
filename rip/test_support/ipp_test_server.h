/*
 * Lets the tests play the CUPS side of an IPP exchange. IppTestServer runs one thread that takes
 * connections in turn, reads a request, keeps a copy for the test and sends the reply fixed at
 * construction. The test's thread reads the copies under a mutex and the counter as an atomic.
 * IppReply builds reply bodies by chained calls that end with end(), and offlineStatus() feeds
 * such a body to a status cache without a socket.
 */
#pragma once

// A loopback HTTP server for the tests of this folder: it answers every POST with one
// canned reply, or never answers at all, and counts its connections. Beside it, the IPP
// replies it is given and a status cache that answers with one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rip/printer_status_cache.h"

namespace palomir::rip_test {

class IppTestServer {
public:
    // An empty reply means: accept, read, and never answer.
    explicit IppTestServer(std::string replyBody, int httpStatus = 200)
        : body_(std::move(replyBody)), status_(httpStatus) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one; getsockname() then reads it back for
        // port().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        // Started last, when the socket is listening and the members are ready. A client may
        // connect as soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread must have ended before the sockets are closed. After join() nothing else touches
    // open_, which is why it needs no lock.
    ~IppTestServer() {
        stop_ = true;
        thread_.join();
        for (int c : open_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_.load(); }
    std::string lastRequestBody() const {
        std::lock_guard lock(mutex_);
        return request_;
    }
    std::string lastRequestHead() const {
        std::lock_guard lock(mutex_);
        return head_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop_ soon, even when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Counted before the request is read, so connections that never get an answer count
            // too.
            ++connections_;
            handle(c);
        }
    }
    void handle(int c) {
        std::string data;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0) break;
            data.append(buffer, static_cast<size_t>(n));
            // Searches all data so far, because the blank line may be split between two reads. The
            // length starts after the 16 characters of "Content-Length: "; without that header it
            // stays 0 and the request ends with its head.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                auto at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) length = std::stoul(data.substr(at + 16));
            }
            // The 4 is the blank line's own length: a head of 100 bytes with a length of 50 is
            // complete at 154 bytes.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
        }
        {
            std::lock_guard lock(mutex_);
            head_ = data.substr(0, headEnd == std::string::npos ? data.size() : headEnd);
            request_ = headEnd == std::string::npos ? std::string() : data.substr(headEnd + 4);
        }
        if (body_.empty()) {  // hold the connection open and say nothing
            // Closing the connection would tell the client that no reply is coming, so it stays
            // open until the destructor.
            open_.push_back(c);
            return;
        }
        std::string reply = "HTTP/1.1 " + std::to_string(status_) + (status_ == 200 ? " OK" : " Error") +
                            "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body_.size()) +
                            "\r\nConnection: close\r\n\r\n" + body_;
        size_t done = 0;
        while (done < reply.size()) {
            // write() may take only part of the reply, so the loop goes on from where it stopped.
            ssize_t n = ::write(c, reply.data() + done, reply.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(c);
    }

    std::string body_;
    int status_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string request_, head_;
    std::vector<int> open_;
    std::thread thread_;
};

// An IPP reply: version 2.0, the status, request id 1, then the groups as given.
struct IppReply {
    std::string bytes;
    explicit IppReply(std::uint16_t status) {
        // The length is given because a zero byte would otherwise end the literal early.
        bytes = std::string("\x02\x00", 2);
        bytes += static_cast<char>(status >> 8);
        bytes += static_cast<char>(status & 0xFF);
        bytes += std::string("\x00\x00\x00\x01", 4);
    }
    IppReply& group(std::uint8_t tag) {
        bytes += static_cast<char>(tag);
        return *this;
    }
    // Writes the tag, then name and value, each after its length in two bytes, high byte first:
    // "printer-info" has 12 characters and gets 00 0C. A length must fit in 16 bits.
    IppReply& attribute(std::uint8_t tag, const std::string& name, const std::string& value) {
        bytes += static_cast<char>(tag);
        bytes += static_cast<char>(name.size() >> 8);
        bytes += static_cast<char>(name.size() & 0xFF);
        bytes += name;
        bytes += static_cast<char>(value.size() >> 8);
        bytes += static_cast<char>(value.size() & 0xFF);
        bytes += value;
        return *this;
    }
    IppReply& printer(const std::string& info, const std::vector<std::string>& reasons) {
        group(0x04).attribute(0x41, "printer-info", info);
        // In IPP an attribute with an empty name is a further value of the one before, so only the
        // first reason carries the name. With no reasons the attribute is left out.
        for (size_t i = 0; i < reasons.size(); ++i) attribute(0x44, i ? "" : "printer-state-reasons", reasons[i]);
        return *this;
    }
    IppReply& end() { return group(0x03); }
};

// A status cache whose every refresh reports the printers of these display names offline and
// every other printer online.
inline std::shared_ptr<PrinterStatusCache> offlineStatus(const std::vector<std::string>& displayNames) {
    IppReply reply(0);
    for (const auto& name : displayNames) reply.printer(name, {"offline-report"});
    // The lambda holds its own copy of the bytes, because reply is gone once this function
    // returns.
    return PrinterStatusCache::make(
        [body = reply.end().bytes](std::string_view, double) { return std::optional<std::string>(body); });
}

}  // namespace palomir::rip_test
