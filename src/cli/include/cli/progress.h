// The progress line of a long batch on standard error: points done, rate,
// and the time left when the size of the input is known.  Rewritten in
// place (carriage return) at most four times a second, and wiped before any
// other message and at the end, so that it never stays among the warnings.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace kolve::cli {

class Progress {
 public:
  // err: the stream of the line; on: show it at all; total_bytes: the size
  // of the input, or -1 when unknown.  Nothing is written before the batch
  // has run for a quarter of a second.
  Progress(std::ostream& err, bool on, long long total_bytes);
  // The batch so far: points evaluated, input bytes consumed.
  void update(long long points, long long bytes);
  // Wipes the line (if shown) so that the next text starts on a clean line.
  void clear();
  bool on() const { return on_; }

  // The text of the line (without carriage return): exposed for tests.
  static std::string text(long long points, double seconds, long long bytes, long long total_bytes);

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool on_;
  long long total_;
  Clock::time_point start_, last_;
  std::size_t shown_ = 0;  // length of the line on the screen
  bool drawn_ = false;     // drawn at least once (at last_)
};

}  // namespace kolve::cli
