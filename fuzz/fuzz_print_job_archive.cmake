palomir_add_fuzz(fuzz_print_job_archive SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_print_job_archive.cpp DEPS palomir_store CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/print_job_archive)
