#pragma once

// A developer trace for the predictor engine: lines go to standard error in debug builds
// and the whole expression disappears under NDEBUG. It is not logging: nothing reaches the
// user, the system log or PLMLog, and nothing may depend on it.
#ifdef NDEBUG
// Unevaluated, so the arguments still count as used and nothing runs.
#define PLM_DEBUG_TRACE(...) ((void)sizeof(__VA_ARGS__))
#else
#include <cstdio>
#include <string>
namespace palomir::debug_trace_detail {
inline void write(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
}  // namespace palomir::debug_trace_detail
#define PLM_DEBUG_TRACE(...) ::palomir::debug_trace_detail::write(__VA_ARGS__)
#endif
