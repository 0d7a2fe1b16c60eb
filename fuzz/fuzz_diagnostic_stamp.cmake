palomir_add_fuzz(fuzz_diagnostic_stamp SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_diagnostic_stamp.cpp DEPS palomir_diagnostics CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/diagnostic_stamp)
