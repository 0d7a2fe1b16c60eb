#pragma once

// A written .quad as QuadToneRIP and Gutenprint take it, for the tests of every road that
// writes one (header-only; the test program links libgutenprint).

#include <gtest/gtest.h>
#include <gutenprint/gutenprint.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/gutenprint_ink_xml.h"
#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"

namespace palomir::quad_test {

// Reads the file with the application's loader and checks that every channel stands where
// its header puts it: one block for each ink the header names, marked with that ink, none
// read out of its place. Then each channel's Gutenprint curve, written as the Gutenprint
// export writes it, must load in libgutenprint with the channel's values. Gives the channels
// by header ink; nothing when the file does not read.
inline std::map<std::string, std::vector<double>> expectChannelsInPlace(const std::filesystem::path& quad) {
    const QuadDataFile file = readQuad(quad);
    EXPECT_TRUE(file.inputQuadCurveArray) << quad << ": " << file.readProblem.value_or("");
    if (!file.inputQuadCurveArray) return {};
    EXPECT_TRUE(file.readNotices.empty()) << quad << ": " << (file.readNotices.empty() ? "" : file.readNotices[0]);
    const auto inks = quadHeaderInks(file.printerInfo);
    EXPECT_TRUE(inks) << quad;
    if (!inks) return {};
    const auto& curves = *file.inputQuadCurveArray;
    EXPECT_EQ(file.inkList.size(), inks->size()) << quad;
    std::map<std::string, std::vector<double>> byInk;
    stp_init();
    const auto scratch = quad.parent_path() / (quad.stem().string() + "-gutenprint");
    std::filesystem::create_directories(scratch);
    for (std::size_t i = 0; i < inks->size() && i < file.inkList.size(); ++i) {
        EXPECT_EQ(quadChannelName(file.inkList[i]), (*inks)[i]) << quad << " channel " << i;
        byInk[(*inks)[i]] = curves[i];
        const gutenprintInkXML xml(curves[i], file.inkList[i], "Test paper");
        EXPECT_FALSE(xml.channelFileName.empty()) << file.inkList[i];
        // Numbered, as K and PK share one Gutenprint word.
        const auto path = scratch / (std::to_string(i) + "-" + xml.channelFileName);
        std::ofstream(path, std::ios::binary) << xml.lut;
        stp_curve_t* curve = stp_curve_create_from_file(path.c_str());
        EXPECT_TRUE(curve) << path;
        if (!curve) continue;
        std::size_t count = 0;
        const double* data = stp_curve_get_data(curve, &count);
        EXPECT_EQ(std::vector<double>(data, data + count), curves[i]) << path;
        stp_curve_destroy(curve);
    }
    return byInk;
}

}  // namespace palomir::quad_test
