palomir_add_fuzz(fuzz_crash_record SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_crash_record.cpp DEPS palomir_crash CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/crash_record)
