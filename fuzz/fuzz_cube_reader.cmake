palomir_add_fuzz(fuzz_cube_reader SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_cube_reader.cpp DEPS palomir_imaging CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cube_reader)
