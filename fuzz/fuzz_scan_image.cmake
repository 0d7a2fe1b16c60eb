palomir_add_fuzz(fuzz_scan_image SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_scan_image.cpp DEPS palomir_targets CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/scan_image)
if(NOT PALOMIR_FUZZ)
  # The scan fixtures of the target tests are seeds too.
  add_test(NAME fuzz_scan_image.fixtures COMMAND fuzz_scan_image ${PROJECT_SOURCE_DIR}/targets/testdata)
endif()
