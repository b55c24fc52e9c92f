#pragma once
// kdscene's subcommands. Each takes the words after its name and returns the exit status:
// 0 success, 1 the scene could not be read or written, 2 bad usage.

#include <wtivhost/Render.h>

#include <string>
#include <vector>

namespace kdscene {

enum ExitStatus { kOk = 0, kSceneError = 1, kUsageError = 2 };

int runLayout(const std::vector<std::string> &args);
int runConvert(const std::vector<std::string> &args);
int runRender(const std::vector<std::string> &args);
int runView(const std::vector<std::string> &args);

/// Writes a rendered image as PNG to `out` ("-": standard output), whole or not at all
/// (OutputFile); false with why.
bool writeImage(const wtivhost::RenderResult &image, const std::string &out, std::string &error);

/// The help text of one subcommand, or of the tool for "".
std::string usage(const std::string &command);
/// Prints "kdscene <command>: <message>" and the subcommand's usage line to standard error.
int usageError(const std::string &command, const std::string &message);
/// Prints "kdscene <command>: warning: <warning>" for each, to standard error.
void printWarnings(const std::string &command, const std::vector<std::string> &warnings);

} // namespace kdscene
