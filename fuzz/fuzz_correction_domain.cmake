palomir_add_fuzz(fuzz_correction_domain SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_correction_domain.cpp DEPS palomir_linearization CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/correction_domain)
