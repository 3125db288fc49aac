// A private working directory for a fuzz target, made once per process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kolve::fuzz {

inline void enter_private_dir() {
  static bool done = false;
  if (done) return;
  char tmpl[] = "/tmp/kolve_fuzz_XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
  done = true;
}

inline void write_file(const char* name, const unsigned char* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace kolve::fuzz
