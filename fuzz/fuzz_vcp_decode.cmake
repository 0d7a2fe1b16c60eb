palomir_add_fuzz(fuzz_vcp_decode SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_vcp_decode.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/vcp_decode)
