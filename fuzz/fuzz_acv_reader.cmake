palomir_add_fuzz(fuzz_acv_reader SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_acv_reader.cpp DEPS palomir_imaging CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/acv_reader)
