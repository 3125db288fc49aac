/*
 * Keeps one status line up to date in place on a stream, returning to the line's start and
 * overwriting instead of adding newlines. Point counts come in through update and preparation work
 * through task; both end in draw, which records the width shown so that wipe can blank it. One
 * mutex guards that width, the timing and the stream while a line is drawn, and a task in progress
 * suspends the point line until its done reaches total.
 */
#include "cli/progress.h"

#include <cstdio>

namespace kolve::cli {

namespace {
constexpr auto kFirst = std::chrono::milliseconds(250);
constexpr auto kEvery = std::chrono::milliseconds(250);
}  // namespace

Progress::Progress(std::ostream& err, bool on, long long total_bytes)
    : err_(err), on_(on), total_(total_bytes), start_(Clock::now()), last_(start_) {}

// The rate and the first delay count from here. shown_ is left alone, so a line still on the
// screen can be wiped later.
void Progress::start(long long total_bytes) {
  std::lock_guard<std::mutex> g(lock_);
  total_ = total_bytes;
  start_ = last_ = Clock::now();
  drawn_ = false;
}

std::string Progress::text(long long points, double seconds, long long bytes, long long total_bytes) {
  char buf[160];
  const double rate = seconds > 0.0 ? static_cast<double>(points) / seconds : 0.0;
  int n = 0;
  if (rate >= 1.0e6)
    n = std::snprintf(buf, sizeof buf, "kolve: %lld points, %.2f M points/s", points, rate / 1.0e6);
  else
    n = std::snprintf(buf, sizeof buf, "kolve: %lld points, %.0f points/s", points, rate);
  std::string s(buf, static_cast<std::size_t>(n));
  // A total of zero or less, such as the -1 that run passes, leaves out the percentage and the
  // time left.
  if (total_bytes > 0 && bytes > 0 && seconds > 0.0) {
    // The rest of the input at the byte rate so far.
    const double left_bytes = static_cast<double>(total_bytes - bytes);
    // With 25 of 100 bytes read after 30 s, 30 * 75 / 25 gives 90 s, shown as "25 %, 1:30 left".
    const double left = left_bytes > 0.0 ? seconds * left_bytes / static_cast<double>(bytes) : 0.0;
    const long long secs = static_cast<long long>(left + 0.5);
    const double done = 100.0 * static_cast<double>(bytes) / static_cast<double>(total_bytes);
    n = std::snprintf(buf, sizeof buf, ", %.0f %%, %lld:%02lld left", done > 100.0 ? 100.0 : done,
                      secs / 60, secs % 60);
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

std::string Progress::task_text(const std::string& what, std::size_t done, std::size_t total) {
  // Whole per cents, rounded down: 100 % only when it is all done.
  const unsigned long long pc =
      total > 0 ? (static_cast<unsigned long long>(done < total ? done : total) * 100ull) / total
                : 100ull;
  return "kolve: " + what + ": " + std::to_string(pc) + " %";
}

// The caller must hold lock_. Writing s again after the blanks puts the cursor back at the end of
// the text.
void Progress::draw(const std::string& s) {
  err_ << '\r' << s;
  // Blanks over the rest of a longer earlier line.
  if (s.size() < shown_) err_ << std::string(shown_ - s.size(), ' ') << '\r' << s;
  shown_ = s.size();
  err_.flush();
}

void Progress::wipe() {
  if (shown_ == 0) return;
  err_ << '\r' << std::string(shown_, ' ') << '\r';
  err_.flush();
  shown_ = 0;
}

void Progress::update(long long points, long long bytes) {
  if (!on_) return;
  std::lock_guard<std::mutex> g(lock_);
  if (tasking_) return;
  const auto now = Clock::now();
  // The turn counts from the last drawing, also when the line was wiped
  // since (a message): else every message would bring a drawing of its own.
  if (now - start_ < kFirst || (drawn_ && now - last_ < kEvery)) return;
  drawn_ = true;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  draw(text(points, seconds, bytes, total_));
}

void Progress::task(const std::string& what, std::size_t done, std::size_t total) {
  if (!on_) return;
  std::lock_guard<std::mutex> g(lock_);
  // Finishing releases the line, so that update can draw again.
  if (done >= total) {
    tasking_ = false;
    wipe();
    return;
  }
  const auto now = Clock::now();
  if (tasking_ && now - task_last_ < kEvery) return;
  tasking_ = true;
  task_last_ = now;
  draw(task_text(what, done, total));
}

void Progress::clear() {
  std::lock_guard<std::mutex> g(lock_);
  wipe();
}

// The returned lock keeps other threads from drawing while the caller writes its message. The
// mutex is not recursive, so the caller must release it before calling update, task or clear.
std::unique_lock<std::mutex> Progress::hold() {
  std::unique_lock<std::mutex> g(lock_);
  wipe();
  return g;
}

}  // namespace kolve::cli
