#pragma once

// What libjpeg itself reads of a JPEG's header, for the tests of whatever writes JPEGs
// (header-only, so that tests of other libraries need no source of this folder).

#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace palomir::graphics_test {

using QuantTable = std::array<std::uint16_t, DCTSIZE2>;

struct JpegHeader {
    bool read = false;  // libjpeg took it for a JPEG header
    unsigned width = 0, height = 0;
    std::vector<QuantTable> tables;  // the luminance and chrominance tables that are present
    std::optional<std::string> icc;  // the embedded ICC profile
};

inline JpegHeader readJpegHeader(const std::string& bytes) {
    JpegHeader out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    out.read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (out.read) {
        out.width = info.image_width;
        out.height = info.image_height;
        for (int t = 0; t < 2 && info.quant_tbl_ptrs[t]; ++t) {
            QuantTable table;
            for (int k = 0; k < DCTSIZE2; ++k) table[std::size_t(k)] = info.quant_tbl_ptrs[t]->quantval[k];
            out.tables.push_back(table);
        }
        JOCTET* icc = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&info, &icc, &length))
            out.icc = std::string(reinterpret_cast<const char*>(icc), length);
        std::free(icc);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

// The two tables libjpeg writes for an RGB image at this quality.
inline std::vector<QuantTable> jpegQualityTables(int quality) {
    jpeg_compress_struct reference{};
    jpeg_error_mgr errors{};
    reference.err = jpeg_std_error(&errors);
    jpeg_create_compress(&reference);
    reference.in_color_space = JCS_RGB;
    reference.input_components = 3;
    jpeg_set_defaults(&reference);
    jpeg_set_quality(&reference, quality, TRUE);
    std::vector<QuantTable> tables;
    for (int t = 0; t < 2; ++t) {
        QuantTable table;
        for (int k = 0; k < DCTSIZE2; ++k) table[std::size_t(k)] = reference.quant_tbl_ptrs[t]->quantval[k];
        tables.push_back(table);
    }
    jpeg_destroy_compress(&reference);
    return tables;
}

}  // namespace palomir::graphics_test
