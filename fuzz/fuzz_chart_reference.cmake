palomir_add_fuzz(fuzz_chart_reference SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_chart_reference.cpp DEPS palomir_measurements CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/chart_reference)
