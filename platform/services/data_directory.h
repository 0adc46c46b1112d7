// Where the program's own data lives: the build it runs from, or the installed data directory.
#pragma once

#include <string>

namespace qx {

// The build's data directory when it exists, otherwise the installed one; on Windows the
// folder of the running .exe.
std::string defaultDataDirectory();

}  // namespace qx
