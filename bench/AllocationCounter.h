#pragma once
#include <cstdint>

// Counts the process's heap allocations. The benchmark program replaces the
// global operator new and delete; on Linux the dynamic linker binds the
// host library and every loaded module to the program's definitions, so the
// count covers the host, the module and the program alike. malloc calls that
// bypass operator new are not counted.
namespace bench {

// Allocations made through operator new since the program started.
std::uint64_t allocationCount();

// Whether allocations made inside the host library reach the counter: false
// when the replacement was not bound there, and the counts mean nothing.
bool countsHostAllocations();

}  // namespace bench
