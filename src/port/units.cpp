// The per-thread units 6 and 7 of the legacy routines and the example
// program.
#include "port/units.h"

#include <iostream>
#include <string>

namespace kolve::rec {

namespace {
thread_local std::ostream* unit6_override = nullptr;
thread_local std::ostream* unit7_redirect = nullptr;
}  // namespace

std::ostream& unit6() { return unit6_override != nullptr ? *unit6_override : std::cout; }

// Affects the calling thread only; null returns unit 6 to std::cout. The stream is not owned, so
// it must outlive its use here.
void set_unit6(std::ostream* os) { unit6_override = os; }

void write_record(std::string_view record) { write_record(unit6(), record); }

void write_free(const FreeRecord& r) { write_record(unit6(), r.str()); }

void set_unit7(std::ostream* os) { unit7_redirect = os; }

// A redirect set on this thread takes the record and the message file is not touched. Otherwise a
// refused append is reported on unit 6, wherever set_unit6 has pointed it.
void write_unit7(std::string_view record) {
  if (unit7_redirect != nullptr) {
    write_record(*unit7_redirect, record);
    return;
  }
  if (append_unit7(record) == Unit7Write::refused)
    write_record(std::string(" The message file ") + kUnit7FileName +
                 " is not a regular file; its warnings are not written.");
}

}  // namespace kolve::rec
