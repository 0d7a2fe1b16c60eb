palomir_add_fuzz(fuzz_preview_decode
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_preview_decode.cpp
  DEPS palomir_preview
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/preview)
