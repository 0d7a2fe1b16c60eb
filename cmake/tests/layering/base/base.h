#pragma once

namespace palomir {
struct Base {};
}  // namespace palomir
