palomir_add_fuzz(fuzz_sheet_document SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_sheet_document.cpp DEPS palomir_sheet CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/sheet_document)
