// An argument list (one item per input line, and one index past its end)
// read as text, whole number and double. Checks: a number that is read
// agrees with the C library's reading of the same text.
#include <MArgList.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MArgList args;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) args.addArg(MString(line));
    for (unsigned int i = 0; i <= args.length(); ++i) {
        MStatus status;
        const std::string text = args.asString(i, &status).asStdString();
        const int whole = args.asInt(i, &status);
        if (status && whole != std::strtoll(text.c_str(), nullptr, 10)) std::abort();
        const double number = args.asDouble(i, &status);
        if (status && (!std::isfinite(number) || number != std::strtod(text.c_str(), nullptr))) std::abort();
    }
    return 0;
}
