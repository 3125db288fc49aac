/*
 * Keeps the notice counts in one thread_local object, so no lock is needed.
 */
#include "records/notices.h"

namespace kolve::rec {
namespace {
thread_local NoticeCounts tl_notices;
}  // namespace

void raise_notice(Notice n) { ++tl_notices.count[static_cast<std::size_t>(n)]; }

// The reference is live: later raises and clears on this thread show through it.
const NoticeCounts& notices() { return tl_notices; }

NoticeCounts take_notices() {
  const NoticeCounts taken = tl_notices;
  tl_notices = NoticeCounts{};
  return taken;
}

void clear_notices() { tl_notices = NoticeCounts{}; }

}  // namespace kolve::rec
