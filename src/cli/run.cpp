#include <exception>
#include <memory>

#include "batch.h"
#include "cli/app.h"
#include "help.h"
#include "mainfield/field_model.h"
#include "services/library_messages.h"
#include "manual.h"
#include "options.h"
#include "services/year_warnings.h"

namespace kolve::cli {

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  if (args.empty()) {
    err << "kolve: error: no subcommand given (try kolve --help)\n";
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_main_help(out);
    return 0;
  }
  if (args[0] == "--version") {
    out << "kolve " << program_version() << '\n';
    return 0;
  }
  // Not in --help: the build and packagers generate the manual page and the
  // shell completion with these.
  if (args[0] == "--man") {
    write_man_page(out);
    return 0;
  }
  if (args[0] == "--bash-completion") {
    write_bash_completion(out);
    return 0;
  }
  const Command* cmd = find_command(args[0]);
  if (cmd == nullptr) {
    err << "kolve: error: unknown subcommand '" << args[0] << "' (try kolve --help)\n";
    return 2;
  }
  for (std::size_t a = 1; a < args.size(); ++a) {
    if (args[a] == "--help" || args[a] == "-h") {
      print_command_help(out, *cmd);
      return 0;
    }
  }
  Invocation inv;
  try {
    bool help = false;
    inv = parse(*cmd, args, help);
    if (help) {
      print_command_help(out, *cmd);
      return 0;
    }
  } catch (const UsageError& e) {
    err << "kolve: error: " << e.what() << '\n';
    return 2;
  }
  set_coefficient_directory(inv.data_dir);
  const Formatter fmt(inv.format, cmd->fields_of(inv), inv.batch,
                      inv.batch && inv.echo ? echo_fields(*cmd) : std::vector<Field>{});
  // The warnings about years outside the generation's coefficients are
  // counted over the run and written once, after its rows.
  YearWarnings year_warnings(inv.generation);
  inv.year_warnings = &year_warnings;
  take_point_year_warnings();  // nothing left from an earlier run on this thread
  int status = 0;
  // From here on the library's notices of this thread go to its buffers.
  collect_library_messages();
  try {
    const std::shared_ptr<const Prepared> prepared = cmd->prepare_run(inv);
    if (cmd->prepare != nullptr) {
      std::vector<std::string> notes;
      take_library_messages(notes);
      Warnings(err).print(notes);
    }
    status = inv.batch ? run_batch(inv, *prepared, fmt, in, out, err)
                       : run_single(inv, *prepared, fmt, out, err);
  } catch (const UsageError& e) {
    err << "kolve: error: " << e.what() << '\n';
    status = 2;
  } catch (const std::exception& e) {
    err << "kolve: error: " << e.what() << '\n';
    status = 1;
  }
  release_library_messages();
  out.flush();
  year_warnings.print(err);
  return status;
}

}  // namespace kolve::cli
