palomir_add_fuzz(fuzz_quad_reader SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_quad_reader.cpp DEPS palomir_core CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/quad_reader)
