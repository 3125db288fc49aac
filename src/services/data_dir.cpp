/*
 * Picks the directory of the coefficient files by trying candidates in a fixed order, with one
 * readable file as the test. The candidates come from the environment, the running program's
 * location and macros the build may set. Nothing is cached, so each call looks again.
 */
#include "services/data_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef KOLVE_BUILD_DATA_DIR
#define KOLVE_BUILD_DATA_DIR ""
#endif
#ifndef KOLVE_INSTALL_DATA_DIR
#define KOLVE_INSTALL_DATA_DIR ""
#endif
// The data directory relative to the directory of the installed program.
#ifndef KOLVE_BIN_TO_DATA_DIR
#define KOLVE_BIN_TO_DATA_DIR "../share/kolve"
#endif

namespace kolve::services {

namespace fs = std::filesystem;

bool looks_like_data_dir(const std::string& dir) {
  // Without this an empty path would test for the file in the current directory.
  if (dir.empty()) return false;
  std::ifstream f(fs::path(dir) / "igrf2015.dat");
  return static_cast<bool>(f);
}

namespace {
std::string program_dir() {
  std::error_code ec;
  // Where the link cannot be read, the empty result makes default_data_dir skip this candidate.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}
}  // namespace

std::string default_data_dir() {
  // A non-empty variable wins without a look at the directory's contents.
  if (const char* env = std::getenv("KOLVE_DATA"); env != nullptr && *env != '\0') return env;
  if (const std::string bin = program_dir(); !bin.empty()) {
    const fs::path beside = fs::path(bin) / KOLVE_BIN_TO_DATA_DIR;
    // With the default relative path, /opt/k/bin gives /opt/k/share/kolve.
    if (looks_like_data_dir(beside.string())) return beside.lexically_normal().string();
  }
  if (looks_like_data_dir(KOLVE_BUILD_DATA_DIR)) return KOLVE_BUILD_DATA_DIR;
  return KOLVE_INSTALL_DATA_DIR;
}

std::string data_dir_origin(const std::string& dir) {
  const char* env = std::getenv("KOLVE_DATA");
  if (env != nullptr && *env != '\0' && dir == env) return "the environment variable KOLVE_DATA";
  return "";
}

}  // namespace kolve::services
