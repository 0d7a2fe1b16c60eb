palomir_add_fuzz(fuzz_measurement_file SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_measurement_file.cpp DEPS palomir_measurements CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/measurement_file)
if(NOT PALOMIR_FUZZ)
  # The readers' own test fixtures are seeds too.
  add_test(NAME fuzz_measurement_file.fixtures COMMAND fuzz_measurement_file ${PROJECT_SOURCE_DIR}/measurements/testdata)
endif()
