palomir_add_fuzz(fuzz_sample_locations SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_sample_locations.cpp DEPS palomir_curves CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/sample_locations)
