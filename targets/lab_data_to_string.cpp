/*
 * Writes readings as tab-separated rows, spreading GRAY evenly over 0 to 100 by their position in
 * the list.
 */
#include "targets/lab_data_to_string.h"

#include "platform/foundation/numbers.h"

namespace palomir {

void LabDataToString::convert() {
    std::string text = "GRAY\tLab_L\tA\tB\n";
    const std::size_t n = measurements.size();
    // Three readings step by 50; a single one avoids dividing by zero.
    const double step = n > 1 ? 100.0 / static_cast<double>(n - 1) : 0.0;
    double gray = 0;
    for (const auto& lab : measurements) {
        text += formatFixed(gray, 2) + '\t' + formatFixed(lab.L, 3) + '\t' + formatFixed(lab.a, 3) + '\t' +
                formatFixed(lab.b, 3) + '\n';
        gray += step;
    }
    labString = std::move(text);
}

}  // namespace palomir
