palomir_add_fuzz(fuzz_psd_resolution SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_psd_resolution.cpp DEPS palomir_graphics CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/psd_resolution)
