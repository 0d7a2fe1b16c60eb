palomir_add_fuzz(fuzz_varnel_tool_output SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_varnel_tool_output.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/varnel_tool_output)
