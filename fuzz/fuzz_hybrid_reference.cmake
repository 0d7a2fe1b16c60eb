palomir_add_fuzz(fuzz_hybrid_reference SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_hybrid_reference.cpp DEPS palomir_predictor CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/hybrid_reference)
