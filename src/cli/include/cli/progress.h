// The progress line of a long batch on standard error: points done, rate,
// and the time left when the size of the input is known; and, while the run
// waits for one-off work (the tables of cgm --fast built at first use), the
// line of that work instead.  Rewritten in place (carriage return) at most
// four times a second, and wiped before any other message and at the end,
// so that it never stays among the warnings.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace kolve::cli {

// threads: every member may be called from any thread (one lock); the
// stream is written only under it.
class Progress {
 public:
  // err: the stream of the line; on: show it at all; total_bytes: the size
  // of the input, or -1 when unknown.  Nothing of the batch is written
  // before it has run for a quarter of a second.
  Progress(std::ostream& err, bool on, long long total_bytes);
  // A batch starts now over an input of total_bytes (or -1): the rate and
  // the time left count from here.
  void start(long long total_bytes);
  // The batch so far: points evaluated, input bytes consumed.  Not drawn
  // while a task is under way.
  void update(long long points, long long bytes);
  // One-off work of the run: what (a line of text), done of total.  Drawn
  // at once and then at most four times a second; done >= total ends it
  // and wipes the line.
  void task(const std::string& what, std::size_t done, std::size_t total);
  // Wipes the line (if shown) so that the next text starts on a clean line.
  void clear();
  // Wipes the line and keeps it off the stream until the returned lock is
  // released: for messages written on the stream while another thread may
  // draw (a table built at first use during a batch).
  std::unique_lock<std::mutex> hold();
  bool on() const { return on_; }

  // The texts of the lines (without carriage return): exposed for tests.
  static std::string text(long long points, double seconds, long long bytes, long long total_bytes);
  static std::string task_text(const std::string& what, std::size_t done, std::size_t total);

 private:
  using Clock = std::chrono::steady_clock;
  void draw(const std::string& s);  // under lock_
  void wipe();                      // under lock_
  std::mutex lock_;
  std::ostream& err_;
  bool on_;
  long long total_;
  Clock::time_point start_, last_;
  std::size_t shown_ = 0;  // length of the line on the screen
  bool drawn_ = false;     // drawn at least once (at last_)
  bool tasking_ = false;   // a task's line owns the screen
  Clock::time_point task_last_;
};

}  // namespace kolve::cli
