palomir_add_fuzz(fuzz_profile_documents SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_profile_documents.cpp DEPS palomir_profiles CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/profile_documents)
