#include "BenchCommandLine.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "base/NumberText.h"

namespace bench {

CLI::Validator wholeNumber(unsigned least, unsigned most, unsigned step) {
    return CLI::Validator(
        [least, most, step](std::string& text) {
            const auto value = host::parseDigits(text);
            if (value && *value >= least && *value <= most && *value % step == 0) {
                text = std::to_string(*value);  // "010" is 10 here, not CLI11's octal 8
                return std::string();
            }
            return "'" + text + "' is not a whole number from " + std::to_string(least) + " to " +
                   std::to_string(most) + (step > 1 ? ", a multiple of " + std::to_string(step) : std::string());
        },
        "");
}

CLI::Option* addWholeNumber(CLI::App& app, const std::string& name, int& value, const std::string& description,
                            unsigned least, unsigned most, unsigned step) {
    return app.add_option(name, value, description)
        ->transform(wholeNumber(least, most, step))
        ->type_name(std::to_string(least) + ".." + std::to_string(most));
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);  // the usage of the subcommand asked about, on standard output
    } catch (const CLI::ParseError& mistake) {
        // An unknown option is the mistake to name, though CLI11 may first
        // find a required argument missing.
        const std::vector<std::string> extras = app.remaining(true);
        std::string what = extras.empty() ? mistake.what() : CLI::ExtrasError(extras).what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        std::cerr << app.get_name() << ": " << what << " (--help says what it takes)\n";
        return 2;
    }
}

}  // namespace bench
