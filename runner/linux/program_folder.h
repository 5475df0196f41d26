#pragma once
// Where the running program's file is, on Linux.

#include <string>

namespace runner {

// The folder of the running program's file (from /proc/self/exe), with its final separator; empty
// when it cannot be told.
std::string programFolder();

}  // namespace runner
