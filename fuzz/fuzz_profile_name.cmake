palomir_add_fuzz(fuzz_profile_name SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_profile_name.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/profile_name)
