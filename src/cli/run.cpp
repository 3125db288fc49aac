#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "batch.h"
#include "cli/app.h"
#include "cli/progress.h"
#include "help.h"
#include "manual.h"
#include "options.h"
#include "base/quote.h"
#include "base/simd_form.h"
#include "suggest.h"
#include "services/year_warnings.h"

namespace kolve::cli {

namespace {
// The end of every run that wrote on out: what did not reach it makes the
// run a failure (one line on err naming the output and the system's
// reason, status 1).  out_error: the error a batch met already, or 0.
int finish_output(std::ostream& out, std::ostream& err, int status, int out_error = 0) {
  errno = 0;
  out.flush();
  if (out_error == 0 && !out) out_error = output_error_number(out);
  if (out_error == 0) return status;
  err << "kolve: error: cannot write the results to standard output: " << std::strerror(out_error)
      << '\n';
  return 1;
}
}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  if (args.empty()) {
    err << "kolve: error: no subcommand given (try kolve --help)\n";
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_main_help(out);
    return finish_output(out, err, 0);
  }
  if (args[0] == "--version") {
    out << "kolve " << program_version() << '\n';
    return finish_output(out, err, 0);
  }
  // The manual page and the shell completion, written from the same texts
  // as --help (the build and packagers generate them with these).
  if (args[0] == "--man") {
    write_man_page(out);
    return finish_output(out, err, 0);
  }
  if (args[0] == "--bash-completion") {
    write_bash_completion(out);
    return finish_output(out, err, 0);
  }
  // A mistyped KOLVE_SIMD would otherwise go unnoticed (every form gives
  // the same numbers): refused before any work.
  if (const SimdRequest simd = simd_request(); simd.set && !simd.known) {
    err << "kolve: error: KOLVE_SIMD=" << rec::quote_token(simd.text)
        << " is not a vector form: scalar, avx2 or avx512 (unset: the widest the processor has)\n";
    return 2;
  }
  const Command* cmd = find_command(args[0]);
  if (cmd == nullptr) {
    std::vector<std::string_view> known;
    for (const Command* c : commands()) known.push_back(c->name);
    const std::string near = nearest_name(args[0], known);
    err << "kolve: error: unknown subcommand " << rec::quote_token(args[0])
        << (near.empty() ? std::string() : ": did you mean " + near + "?") << " (try kolve --help)\n";
    return 2;
  }
  for (std::size_t a = 1; a < args.size(); ++a) {
    if (args[a] == "--help" || args[a] == "-h") {
      print_command_help(out, *cmd);
      return finish_output(out, err, 0);
    }
  }
  Invocation inv;
  try {
    bool help = false;
    inv = parse(*cmd, args, help);
    if (help) {
      print_command_help(out, *cmd);
      return finish_output(out, err, 0);
    }
  } catch (const UsageError& e) {
    err << "kolve: error: " << e.what() << '\n';
    return 2;
  }
  const Formatter fmt(inv.format, cmd->fields_of(inv), inv.batch,
                      inv.batch && inv.echo ? echo_fields(*cmd) : std::vector<Field>{});
  // The warnings about years outside the generation's coefficients are
  // counted over the run and written once, after its rows.
  YearWarnings year_warnings(inv.generation);
  inv.year_warnings = &year_warnings;
  int status = 0;
  int out_error = 0;  // errno of a failed write of the results
  // One progress line for the run: the one-off work of its preparation
  // and of its points (tables built at first use), then the batch's.  On
  // a terminal unless --no-progress, or with --progress.
  const bool tty = &err == &std::cerr && ::isatty(2) != 0;
  Progress progress(err, inv.progress == 1 || (inv.progress == 0 && tty), -1);
  if (progress.on())
    inv.task_progress = [&progress](const std::string& what, std::size_t done, std::size_t total) {
      progress.task(what, done, total);
    };
  try {
    const std::shared_ptr<const Prepared> prepared = cmd->prepare_run(inv);
    Warnings(err).print(prepared->warnings);
    bool standalone = false;  // the run was prepare's alone
    for (std::size_t k = 0; k < cmd->options.size(); ++k)
      standalone = standalone || (cmd->options[k].standalone && inv.flag[k]);
    if (!standalone) {
      status = inv.batch ? run_batch(inv, *prepared, fmt, in, out, err, out_error, &progress)
                         : run_single(inv, *prepared, fmt, out, err);
    }
  } catch (const UsageError& e) {
    progress.clear();
    err << "kolve: error: " << e.what() << '\n';
    status = 2;
  } catch (const std::exception& e) {
    progress.clear();
    err << "kolve: error: " << e.what() << '\n';
    status = 1;
  }
  // Results that did not reach the output are a failed run, not a success
  // with nothing written.
  status = finish_output(out, err, status, out_error);
  year_warnings.print(err);
  return status;
}

}  // namespace kolve::cli
