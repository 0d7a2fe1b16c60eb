palomir_add_fuzz(fuzz_plmx_decode SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_plmx_decode.cpp DEPS palomir_profiles CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/plmx_decode)
