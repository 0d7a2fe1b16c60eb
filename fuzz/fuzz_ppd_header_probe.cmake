palomir_add_fuzz(fuzz_ppd_header_probe SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_ppd_header_probe.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/rip/testdata/ppd)
