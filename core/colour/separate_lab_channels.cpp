/*
 * Splits a Lab series into three equally long lists in one pass, reserving each up front so that
 * the appends need no reallocation.
 */
#include "core/colour/separate_lab_channels.h"

namespace palomir {

std::array<std::vector<double>, 3> separateLabChannels(const std::vector<CIELab>& values) {
    std::array<std::vector<double>, 3> channels;
    for (auto& channel : channels) channel.reserve(values.size());
    for (const CIELab& lab : values) {
        channels[0].push_back(lab.L);
        channels[1].push_back(lab.a);
        channels[2].push_back(lab.b);
    }
    return channels;
}

}  // namespace palomir
