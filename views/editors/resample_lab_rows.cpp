#include "views/editors/resample_lab_rows.h"

namespace palomir {

std::vector<CIELab> resampleLabRows(const std::vector<std::vector<double>>& rows) {
    const std::size_t n = rows.size();
    if (n == 0) return {};
    std::vector<std::size_t> picks;
    // The division happens first, in double: for some n this picks one row lower than
    // the exact floor(i·n / 21) would, and the strips the users know come from this form.
    for (int i = 0; i <= 20; ++i) picks.push_back(static_cast<std::size_t>(static_cast<long>((double(n) / 21.0) * i)));
    picks.push_back(n - 1);
    std::vector<CIELab> samples;
    samples.reserve(picks.size());
    for (std::size_t index : picks) {
        const auto& row = rows[index];
        if (row.size() < 3) return {};
        samples.emplace_back(row[0], row[1], row[2]);
    }
    return samples;
}

}  // namespace palomir
