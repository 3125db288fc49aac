// kolve: command-line access to the services of the KolveReader library.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "fd_output.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Standard output through a buffer that keeps the reason of a failed
  // write, for the one line the program then prints.
  kolve::cli::FdOutputBuffer buf(STDOUT_FILENO);
  std::ostream out(&buf);
  return kolve::cli::run(args, std::cin, out, std::cerr);
}
