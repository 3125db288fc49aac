/*
 * Writes the --help texts from the Command and OptionInfo records that describe the subcommands,
 * so an option added to a record appears here without further edits. Both printing functions write
 * straight to the given stream, keep no state and share one line format for options. The constant
 * texts end without a line end, so whoever prints them supplies the full stop or blank lines that
 * follow.
 */
#include "help.h"

#include <string>

#include "cli/app.h"
#include "options.h"

namespace kolve::cli {
namespace {

void print_option(std::ostream& os, const OptionInfo& o) {
  std::string head = std::string("  --") + o.name + metavar(o);
  // Help texts line up at column 20: a head of 15 characters gets 5 blanks, one of 19 gets a
  // single blank. A head of 20 or more gets two blanks, so its help starts further right but never
  // touches it.
  if (head.size() < 20) head.append(20 - head.size(), ' ');
  else head.append("  ");
  os << head << o.help;
  // A null def means there is no default to show; a flag shows none even when def is set.
  if (o.def != nullptr && o.kind != Kind::flag) os << " [default " << o.def << "]";
  os << '\n';
}

}  // namespace

const char* const kProgramSummary =
    "the KolveReader library's services for your own places, dates and files";
const char* const kProgramNotes =
    "Angles are in degrees, heights in km, field values in nT unless a subcommand says\n"
    "otherwise.  Longitudes are degrees east: any finite value, used as given from -1000\n"
    "to 1000 and first reduced to 0..360 (in 64 bits) beyond; each output column states\n"
    "its range.  Numbers are written with 9 significant digits.  Values the library cannot\n"
    "compute are \"-\" in the table, empty in CSV and null in JSON.  Exit status: 0 success,\n"
    "1 a point or a data file failed, 2 a wrong command line.";
// The legacy limits repeat kFirst, kLast and kMargin of model_year.cpp (1945 - 10 to 2020 + 10, so
// 1935 to 2030) and must change with them. Example of the year rule: 2026-12-24T06:30 is day 358
// and 23400 s, so 2026 + (357 + 23400 / 86400) / 365, about 2026.97882.
const char* const kModelNotes =
    "Coefficient sets (--model of every subcommand that uses a field): igrf14, the\n"
    "14th-generation IGRF (the default): main field epochs 1900 to 2025 with the 2025-30\n"
    "secular variation (2030 to 2035 extrapolated with a warning, other years refused);\n"
    "built-in tables to degree 10 for the reference field and the dipole axis, 1900 to\n"
    "2030 (2031 to 2035 clamped with a warning).  legacy, KolveReader's set: the DGRF/IGRF\n"
    "files 1945 to 2015 with the 2015-20 secular variation (10 years either side\n"
    "extrapolated with a warning); the built-in IGRF-11 tables, 1900 to 2015 (10 years\n"
    "either side clamped with a warning).\n"
    "\n"
    "Years: --year takes a decimal year (2016.6) or a date in ISO 8601 form: the date,\n"
    "'T' or one blank, hh:mm[:ss[.fraction]], then Z or an offset +hh:mm converted to UTC\n"
    "(2026-12-24, 2026-12-24T06:30, 2026-12-25 00:00:10.5, 2026-12-25T01:00+01:00; UTC\n"
    "without a zone).  Its decimal year is the year plus (day of the year - 1 + seconds\n"
    "of the day with their fraction / 86400) / days of the year.  Where a service is\n"
    "defined for a calendar year (cgm, refield, dipole, geodip) the year of a date is\n"
    "taken, and of a decimal year its integer part (floor).  Warnings about years outside\n"
    "a set come once at the end of a run, one line per kind with the number of points.";
// Reads on from the list of value names that print_command_help writes just before it.
const char* const kBatchNotes =
    "A line may give fewer values; the rest come from the options, as does a value left\n"
    "out between two commas (50,,0,2016.6 keeps --lon).  Values may be in CSV double\n"
    "quotes (\"50.1\"); a date and a time with one blank between them are one value.\n"
    "Lines starting with # and blank lines are skipped.  A first line of names is a\n"
    "header matched by name, in any case and order (lat or latitude; lon, long or\n"
    "longitude; height, alt or altitude; year, time, date or epoch); its other columns\n"
    "are written back on every row before the results, and a header naming none of the\n"
    "point values stops the run (status 2).  A bad line gets an error row (the same\n"
    "columns, missing values and the message) and the batch goes on.  --echo begins\n"
    "every row with the line number and the point's values (in_lat, in_lon, ...; a date\n"
    "as typed).";

void print_main_help(std::ostream& os) {
  os << "kolve: " << kProgramSummary << ".\n\n"
        "Usage: kolve SUBCOMMAND [OPTIONS]\n"
        "       kolve SUBCOMMAND --help    (the options of one subcommand, with units)\n\n"
        "Subcommands:\n";
  for (const Command* c : commands()) {
    std::string n = std::string("  ") + c->name;
    // The two leading blanks count towards the 12 columns, so "cgm" gets 7 more. Names need to
    // stay within 9 characters: there is no fallback gap as in print_option, and a tenth would
    // join the name to its summary.
    if (n.size() < 12) n.append(12 - n.size(), ' ');
    os << n << c->summary << '\n';
  }
  os << "\nOptions of every subcommand:\n";
  for (const OptionInfo& o : common_options()) print_option(os, o);
  os << "\n" << kProgramNotes << "\n\n" << kModelNotes << "\n\n"
        "kolve --version            print the program's version\n"
        "kolve --man                write the manual page kolve(1) in roff (man -l <(kolve --man))\n"
        "kolve --bash-completion    write a bash completion script (source <(kolve --bash-completion))\n";
}

void print_command_help(std::ostream& os, const Command& c) {
  os << "kolve " << c.name << ": " << c.summary << "\n\nUsage: kolve " << c.name;
  for (const OptionInfo& o : c.options) {
    // Brackets mark what may be left out. A default, a flag or a text option counts as optional
    // even when the record does not say so; only a remaining kind with neither mark nor default is
    // printed bare, as required.
    const bool optional = o.optional || o.def != nullptr || o.kind == Kind::flag || o.kind == Kind::text;
    os << ' ' << (optional ? "[" : "") << "--" << o.name << metavar(o) << (optional ? "]" : "");
  }
  // This tail is fixed text, not built from the common options, so a new common option has to be
  // added here by hand.
  os << " [--format F] [--batch [--input FILE] [--echo]] [--threads N]"
     << (c.reads_field_model ? " [--data DIR]" : "") << "\n\n" << c.description << "\n\nOptions:\n";
  for (const OptionInfo& o : c.options) print_option(os, o);
  for (const OptionInfo& o : common_options_of(c)) print_option(os, o);
  os << "\nOutput fields:";
  for (const Field& f : c.fields) os << ' ' << f.name;
  os << "\n\nBatches: with --batch each line of the input is one point, its values separated by\n"
        "blanks or commas in the order:";
  // The order shown is that of c.options with the non-point options skipped, so reordering the
  // records changes the batch order users are told.
  for (const OptionInfo& o : c.options)
    if (o.point) os << ' ' << o.name;
  os << "\n" << kBatchNotes << "\n";
}

}  // namespace kolve::cli
