#pragma once
// Process helpers of the Windows program.

#include <string>
#include <vector>

namespace runner {

// Gives a program that runs under a debugger without a console a console of its own, and points
// standard output and standard error at it.
void createConsoleForDebugger();

// The process's arguments after the program path, each as UTF-8 (an argument that cannot be
// converted becomes the empty text in its place); empty when the command line cannot be split.
std::vector<std::string> commandLineArgs();

// UTF-16 to UTF-8; a null text, or one that cannot be converted, gives the empty text.
std::string toUtf8(const wchar_t* utf16);

}  // namespace runner
