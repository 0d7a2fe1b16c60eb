palomir_add_fuzz(fuzz_cielab_json SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_cielab_json.cpp DEPS palomir_core CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cielab_json)
