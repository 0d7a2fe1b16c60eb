palomir_add_fuzz(fuzz_vdn_decode SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_vdn_decode.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/vdn_decode)
