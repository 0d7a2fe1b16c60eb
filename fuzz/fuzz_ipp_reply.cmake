palomir_add_fuzz(fuzz_ipp_reply SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_ipp_reply.cpp DEPS palomir_rip CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/ipp_reply)
