// The tables of kolve cgm --fast handed between processes: a cluster whose
// workers share no directory gets them from the client, in memory.
#pragma once

#include <string>
#include <vector>

#include "base/generation.h"

namespace kolve::services {

// fast_cgm_table_file: the tables of (g, year) as the cache file's
// content (cgmtables::table_file_bytes), had as a --fast run has them (kept
// in the process, else loaded from or built into the cache directory
// `cache`, "" for the environment's): for shipping to processes that do
// not share the directory.  The warnings of loading or building them are
// added to warnings.
//   threads   safe
std::string fast_cgm_table_file(Generation g, int year, const std::string& cache,
                                std::vector<std::string>& warnings);

// receive_fast_cgm_tables: tables shipped as such a content, checked whole
// as a cache file is and kept in the process as if loaded from the cache
// directory `cache` ("" for the environment's): the later --fast runs of
// the process with that directory take them, and neither read nor write
// the directory for them.  Tables the process has already are not checked
// again.  std::runtime_error for content that fails a check.
//   threads   safe
void receive_fast_cgm_tables(Generation g, int year, const std::string& cache,
                             const std::string& content);

}  // namespace kolve::services
