palomir_add_fuzz(fuzz_quadinstall_output SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_quadinstall_output.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/quadinstall_output)
