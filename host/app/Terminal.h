#pragma once
#include <cstdio>

namespace host {

// Whether the stream goes to a terminal (not a file or a pipe).
bool isTerminal(std::FILE* stream);

}  // namespace host
