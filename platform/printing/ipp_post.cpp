/*
 * Sends one IPP request over a fresh libcups connection and collects the reply. One deadline spans
 * connect, send, status wait and read: libcups consults it through keepWaiting, and the code
 * checks it again after the connect and after each write, update and read, so a server that
 * trickles bytes cannot stretch the exchange. A failure at one of these steps gives nullopt, and
 * the connection closes as its owner leaves scope.
 */
#include "platform/printing/ipp_post.h"

#include <cups/cups.h>
#include <cups/http.h>

#include <chrono>
#include <memory>

namespace palomir {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Deadline {
    SteadyClock::time_point at;
    bool passed() const { return SteadyClock::now() >= at; }
};

// libcups asks whether to keep waiting each time its short wait runs out.
int keepWaiting(http_t*, void* data) { return static_cast<Deadline*>(data)->passed() ? 0 : 1; }

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

}  // namespace

std::optional<std::string> postIpp(std::string_view request, double timeoutSeconds) {
    return postIpp(cupsServer(), ippPort(), request, timeoutSeconds);
}

std::optional<std::string> postIpp(const std::string& host, int port, std::string_view request, double timeoutSeconds) {
    // A negative timeout counts as zero, which still leaves the half second of grace: -3 ends at
    // 0.5 s.
    if (timeoutSeconds < 0) timeoutSeconds = 0;
    Deadline deadline{SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                               std::chrono::duration<double>(timeoutSeconds + 0.5))};
    auto remainingMs = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - SteadyClock::now()).count();
        return static_cast<int>(left > 0 ? left : 0);
    };
    std::unique_ptr<http_t, HttpClose> http(
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, remainingMs(), nullptr));
    if (!http || deadline.passed()) return std::nullopt;
    // The 0.1 s is how often keepWaiting gets asked. It holds a pointer to the local deadline,
    // which is declared before the connection and so outlives it.
    httpSetTimeout(http.get(), 0.1, keepWaiting, &deadline);

    httpClearFields(http.get());
    httpSetField(http.get(), HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http.get(), request.size());
    if (httpPost(http.get(), "/") != 0) return std::nullopt;
    size_t written = 0;
    while (written < request.size()) {
        ssize_t n = httpWrite2(http.get(), request.data() + written, request.size() - written);
        // A write may take fewer bytes than offered, so the loop resumes at the first unsent byte.
        if (n <= 0 || deadline.passed()) return std::nullopt;
        written += static_cast<size_t>(n);
    }
    http_status_t status;
    do {
        status = httpUpdate(http.get());
        if (deadline.passed()) return std::nullopt;
    } while (status == HTTP_STATUS_CONTINUE);
    if (status != HTTP_STATUS_OK) return std::nullopt;

    std::string body;
    char buffer[16384];
    for (;;) {
        ssize_t n = httpRead2(http.get(), buffer, sizeof buffer);
        if (deadline.passed()) return std::nullopt;
        // A read error discards the part of the body already gathered.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        body.append(buffer, static_cast<size_t>(n));
    }
    return body;
}

}  // namespace palomir
