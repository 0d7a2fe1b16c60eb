palomir_add_fuzz(fuzz_ppd_inks SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_ppd_inks.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/rip/testdata/ppd)
