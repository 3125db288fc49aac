// Where the services (the kolve program, the Python package) find the
// field-model coefficient files.
#pragma once

#include <string>

namespace kolve::services {

// The directory of the field-model files when --data is not given, first
// match of:
//   1. the environment variable KOLVE_DATA, when set and not empty;
//   2. share/kolve beside the program's bin directory (an installed,
//      possibly relocated, tree);
//   3. the data directory of the source tree the program was built from;
//   4. the data directory of the configured install prefix.
// A candidate counts when it holds igrf2015.dat; when none does, the
// install directory is returned (and the first read reports the missing
// file).
std::string default_data_dir();

// Where default_data_dir found dir, for the messages about its files:
// "the environment variable KOLVE_DATA" when that variable gave it, else
// "" (the installed or the source tree's directory).  Thread safe when the
// environment does not change.
std::string data_dir_origin(const std::string& dir);

// True when dir holds a readable igrf2015.dat.
bool looks_like_data_dir(const std::string& dir);

}  // namespace kolve::services
