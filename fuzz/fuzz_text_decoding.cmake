palomir_add_fuzz(fuzz_text_decoding
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_text_decoding.cpp
  DEPS palomir_foundation
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/text_decoding)
