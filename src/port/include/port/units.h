// Units 6 and 7 of the calling thread, as the legacy routines and the
// example program write them: unit 6 is standard output and message unit 7
// the file of records/output.h, unless the thread pointed either at a stream
// of its own (a tool collecting the text, a test capturing it).
#pragma once

#include <ostream>
#include <string_view>

#include "records/output.h"

namespace kolve::rec {

// unit6, set_unit6: the calling thread's unit 6.
//   given     os, a stream of the thread's own, or nullptr
//   returned  unit6(): the stream unit 6 writes to (standard output unless
//             the thread pointed it elsewhere)
//   notes     nullptr restores standard output
//   threads   the setting is per thread
std::ostream& unit6();
void set_unit6(std::ostream* os);

// write_record, write_free: one record on the thread's unit 6.
//   threads   per-thread unit 6
void write_record(std::string_view record);
void write_free(const FreeRecord& r);

// write_unit7, set_unit7: the calling thread's message unit 7.
//   given     record, without its line end; os, a stream of the thread's
//             own, or nullptr
//   notes     without a stream the record is appended to the file
//             (append_unit7, records/output.h); when the file's name is
//             found taken by something that is not a regular file, the line
//             " The message file kolve_messages.txt is not a regular file;
//             its warnings are not written." goes to this thread's unit 6,
//             once until close_unit7.  With a stream each record is written
//             there with a line end, and no file is made; nullptr restores
//             the file.
//   threads   the setting is per thread; the file is shared (one lock per
//             record)
void write_unit7(std::string_view record);
void set_unit7(std::ostream* os);

}  // namespace kolve::rec
