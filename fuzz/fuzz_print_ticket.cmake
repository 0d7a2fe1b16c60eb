palomir_add_fuzz(fuzz_print_ticket SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_print_ticket.cpp DEPS palomir_printing CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/print_ticket)
