palomir_add_fuzz(fuzz_targets_grouping SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_targets_grouping.cpp DEPS palomir_targets CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/targets_grouping)
