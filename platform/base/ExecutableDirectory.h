// Where the running program's file lies: the program finds its help, its catalogues and its note network's
// model beside it or in the data folder of its installation.
#pragma once

#include <string>

namespace platform {

// The directory of the running program, with its trailing '/'; "./" when the system does not say.
std::string ExecutableDirectory();

}  // namespace platform
