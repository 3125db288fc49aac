// The cache directory of the fast CGM tables: one file per generation,
// year and grid, written atomically and checked whole before use.
#pragma once

#include <string>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgmtables/cgm_tables.h"

namespace kolve::cgmtables {

// Version of the table file layout; a file of another version is rebuilt.
inline constexpr int kTableFormatVersion = 3;

// cache_directory: the directory of the tables: `given` when not empty,
// else $KOLVE_CACHE, else $XDG_CACHE_HOME/kolve, else $HOME/.cache/kolve,
// else "" (no directory: tables in memory only).  Empty variables count
// as unset.
//   threads   safe as getenv
std::string cache_directory(const std::string& given);

// field_checksum: a 64-bit checksum of the reference field and dipole axis
// of model, from the bits of the field (degree 10, as the trace sums it) at
// a fixed set of 64 points and of the axis: two models whose coefficients
// differ anywhere the trace can see get different checksums.
//   threads   safe
std::uint64_t field_checksum(const CgmModel& model);

// table_file_name: the file of (model, grid) in a cache directory:
// cgm-<generation>-<year>-<key>.tables, key a checksum over generation,
// year, grid, format version and field_checksum.
std::string table_file_name(const CgmModel& model, const TableGrid& grid);

// CachedTables: tables and how they were had.
struct CachedTables {
  CgmTables tables;
  bool loaded = false;                 // read from the cache, not built
  std::string path;                    // the file read or written, or ""
  std::vector<std::string> warnings;   // for the caller to report, once each
};

// load_or_build: the tables of (model, grid) from the file in dir when it is
// there and whole (magic, version, key, length and a checksum over the
// content all right, then the content's own checks), else built on
// `threads` threads and written to dir: a temporary file of its own in dir
// (the process id and a counter in its name) renamed over the file, so a
// reader sees either no file or a whole one, and two processes building the
// same tables at once each write a whole file and both end with correct
// tables.  A file that fails a check is never read as numbers: it is
// rebuilt with one warning.  A directory that cannot be made or written
// gives one warning and the tables in memory.  dir "" builds without a file.
//   threads   safe; each call builds its own tables
CachedTables load_or_build(const CgmModel& model, const TableGrid& grid, const std::string& dir,
                           int threads, const BuildProgress& progress = {});

// table_file_bytes: the content of the cache file of (model, grid) for
// tables (header, the tables' bytes, checksum), byte for byte what
// load_or_build writes: tables shipped whole, to a process without the
// cache directory.
//   threads   safe
std::string table_file_bytes(const CgmModel& model, const TableGrid& grid, const CgmTables& tables);

// tables_of_file_bytes: the tables of such a content, checked as a cache
// file is (magic, version, key of (model, grid), length, checksum, then the
// content's own checks); std::runtime_error naming what is wrong.
//   threads   safe
CgmTables tables_of_file_bytes(const CgmModel& model, const TableGrid& grid,
                               const std::string& content);

}  // namespace kolve::cgmtables
