#pragma once
#include <string>

#include "core/Result.h"

namespace host {

// The whole content of a file; the error names the file and the reason.
Result<std::string> readFileText(const std::string& path);
// Up to size bytes from the start of a file (fewer when it is shorter).
Result<std::string> readFileHead(const std::string& path, std::size_t size);
// Writes beside the target and renames, so a failed save never leaves a
// half-written file where the old one was.
Status writeFileText(const std::string& path, const std::string& content);

}  // namespace host
