// Placeholder until the first diagnostics sources land.
namespace palomir {}
