namespace palomir {}
