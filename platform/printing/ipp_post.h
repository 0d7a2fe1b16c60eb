#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// One IPP request posted to the CUPS server libcups uses (cupsServer()/ippPort(): the
// local socket, or CUPS_SERVER such as a test's private server): POST "/" with
// "Content-Type: application/ipp". The reply body only on HTTP 200. The whole exchange,
// connecting included, ends by timeout + 0.5 s; then the connection is closed and nothing
// is returned.
std::optional<std::string> postIpp(std::string_view request, double timeoutSeconds);

// The same exchange with an explicit server (host name or socket path) and port.
std::optional<std::string> postIpp(const std::string& host, int port, std::string_view request, double timeoutSeconds);

}  // namespace palomir
