// skinhost: a headless host that loads the skinTint module, reads a scene,
// runs command lines, draws a picture and saves the result.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "app/Interrupt.h"
#include "app/SessionInput.h"
#include "app/SkinHost.h"
#include "app/Terminal.h"
#include "app/UnexpectedArguments.h"
#include "base/FloatText.h"
#include "base/ImportLimits.h"
#include "base/NumberText.h"

namespace {

// The names of every option, for suggesting one.
std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// --help shows what the option takes by its name alone: "SECONDS", not
// CLI11's type and range, which an out-of-range value still reports.
void showTakes(CLI::Option& option, const std::string& takes) {
    option.type_name(takes);
    try {
        for (int i = 0;; ++i) option.get_validator(i)->description("");
    } catch (const CLI::OptionNotFound&) {
        // past the last validator
    }
}

// CLI11 reports through exceptions; this is where they become an exit code.
int parseOptions(int argc, char** argv, host::SkinHostOptions& options) {
    CLI::App app{"skinhost: load the skinTint module into a headless host, run commands on a scene"};
    // The same options everywhere: on Windows too, "/name" is a file, not an option.
    app.allow_windows_style_options(false);
    app.add_option("--plugin", options.pluginPath, "plug-in module to load (default: skinTint beside this program)");
    app.add_option("scene", options.scenePath,
                   "scene file to read: the host's JSON format, glTF (.gltf, .glb), FBX, Collada, .X, MD5, ...");
    app.add_option("-c,--command", options.commands, "a command line to run; repeat for more, run in order");
    app.add_option("--script", options.script, "a file of command lines, or - for standard input");
    app.add_flag("-i,--interactive", options.interactive,
                 "then read command lines from standard input (a prompt on a terminal); an error does not stop "
                 "it, but makes the exit status 1");
    app.add_option("-o,--output", options.outputPath,
                   "save the scene here at the end: .json, .gltf, .glb, .ply, or .html for a review page; not "
                   "when a -c or --script line failed (an -i line that failed leaves the scene as it was, and it "
                   "is saved)");
    app.add_option("--png", options.pngPath, "draw the scene's meshes with their colours to this PNG at the end");
    std::string upAxis;
    CLI::Option* up = app.add_option("--up", upAxis,
                                     "the scene's up axis, for a file that does not say which (and over one that "
                                     "does): pictures, sheets and the review page stand the model on it")
                          ->check(CLI::IsMember({"y", "z"}));
    showTakes(*up, "y|z");
    app.add_option("--import-timeout", options.importTimeout,
                   "seconds a file in one of Assimp's formats may take to read, the scene's and each import's "
                   "(default " + host::floatText(static_cast<float>(host::ImportLimits().timeoutSeconds)) + ")")
        ->check(CLI::Range(0.1, 86400.0))
        // The range lets NaN through, as no comparison holds for it.
        ->check(CLI::Validator(
            [](const std::string& text) {
                return host::parseFiniteDouble(text) ? std::string() : "Value " + text + " is not a number of seconds";
            },
            ""));
    app.footer("With no scene and no command: runs skinTint on the built-in sample limb and draws " +
               std::string(host::kSamplePicture) + ".");
    showTakes(*app.get_option("--import-timeout"), "SECONDS");
    app.footer(host::commandsHelp() + "\n\n" + app.get_footer());
    try {
        app.parse(argc, argv);
        if (!upAxis.empty()) options.up = upAxis == "z" ? host::UpAxis::Z : host::UpAxis::Y;
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError&) {
        std::cerr << host::unexpectedArgumentsMessage(app.remaining(), optionNames(app))
                  << "\nRun with --help for more information.\n";
        return host::kExitUsage;
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return host::kExitUsage;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    host::SkinHostOptions options;
    if (const int exitCode = parseOptions(argc, argv, options); exitCode >= 0) return exitCode;
    host::installInterruptHandler();
    const auto input = host::standardSessionInput();
    return host::runSkinHost(options, host::Console{&std::cout, &std::cerr, host::isTerminal(stderr)}, *input,
                             host::isTerminal(stdin));
}
