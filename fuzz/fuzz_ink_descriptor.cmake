palomir_add_fuzz(fuzz_ink_descriptor SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_ink_descriptor.cpp DEPS palomir_core CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/ink_descriptor)
