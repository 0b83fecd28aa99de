#pragma once
// How every benchmark program reads its command line: CLI11, with one way
// of answering --help and a mistake.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace bench {

// Takes a whole number from least to most, a multiple of step, in decimal
// digits only (CLI11 alone reads "010" as 8 and "0x10" as 16); for a list,
// each item. A transform: give it to CLI::Option::transform.
CLI::Validator wholeNumber(unsigned least, unsigned most, unsigned step = 1);

// An int option or positional argument checked by wholeNumber, its range
// shown in the usage.
CLI::Option* addWholeNumber(CLI::App& app, const std::string& name, int& value, const std::string& description,
                            unsigned least, unsigned most, unsigned step = 1);

// Reads argv into app's options. Empty when the program is to go on;
// otherwise the exit status to end with at once: 0 once --help (or -h)
// printed the usage on standard output; 2 once a mistake (an unknown
// option, a missing or extra argument, a bad value) was said in one line
// on standard error that starts with app's name.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace bench
