palomir_add_fuzz(fuzz_ppd_varnel_keywords SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_ppd_varnel_keywords.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/rip/testdata/ppd)
