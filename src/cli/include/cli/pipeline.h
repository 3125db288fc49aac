// The batch pipeline: a stream of text lines read, evaluated and written at
// the same time.  A reader cuts the input into pieces of whole lines; each
// worker takes a whole piece and turns it into the piece's own output; the
// results are handed back strictly in input order, so they never depend on
// the number of threads or on where the pieces were cut.
//
//   reader thread --(pieces)--> workers (thread team) --(done)--> caller
//
// A bounded number of pieces and bytes is in flight, so memory does not
// grow with the input.  The pieces are small at first and then sized from the measured
// time per byte so that each takes about a millisecond of work: slow
// commands (field-line tracing) still spread over all threads, fast ones
// keep the hand-over cost small.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kolve::cli {

// Where the batch text comes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most n bytes into buf and returns how many; 0 only at the end
  // of the input.  May return fewer than n when no more input is available
  // right now (a pipe fed by a slow writer): the caller then works on what
  // it has.  Returns 0 early when stop becomes true while waiting.  Throws
  // std::runtime_error when the input cannot be read.
  virtual std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) = 0;
  // The size of the whole input in bytes when known (a regular file), else -1.
  virtual long long size() const { return -1; }
};

// A file descriptor (standard input, an opened file), read with read(2);
// waits in poll(2) in short steps so that a stop is seen.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd);
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) override;
  long long size() const override { return size_; }

 private:
  int fd_;
  long long size_ = -1;
};

// A C++ stream (an in-memory batch of the benchmarks and tests).
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) override;

 private:
  std::istream& in_;
};

// A message of the work on one piece for standard error, with the place in
// the piece's output where it belongs.
struct PieceNote {
  std::size_t at = 0;  // length of Piece::out when the note was made
  int kind = 0;        // the caller's meaning (warning, error, ...)
  std::string text;
};

// A run of whole lines of the input and what the work made of it.
struct Piece {
  std::uint64_t index = 0;  // 0, 1, 2, ... in input order
  long first_line = 1;      // number of the first line of text (from 1)
  // Whole lines, each ending with '\n', except possibly the very last line
  // of the input.
  std::string text;
  // Filled by the work callback:
  std::string out;
  std::vector<PieceNote> notes;
  long points = 0;    // points evaluated (for progress)
  bool stop = false;  // the run ends after this piece (a fatal error)

  void clear_results() {
    out.clear();
    notes.clear();
    points = 0;
    stop = false;
  }
};

struct PipelineOptions {
  int threads = 1;             // workers; 1 works on the calling thread only
  std::size_t read_bytes = 1 << 18;   // one read of the input
  std::size_t max_piece = 1 << 15;    // bytes of input in one piece (at most)
  std::size_t min_piece = 1;          // bytes of the pieces cut before any was timed
  std::int64_t target_ns = 500000;   // work per piece aimed at
  int pieces_in_flight = 0;           // at most; 0: 64 per worker
  std::size_t bytes_in_flight = 2 << 20;  // input read and not yet delivered (about)
};

struct PipelineCallbacks {
  // Evaluates piece.text into piece.out (and notes, points, stop); called on
  // the worker threads, for different pieces at the same time.  Should not
  // throw: an exception stops the run and is rethrown by run_pipeline.
  std::function<void(Piece&)> work;
  // Receives the pieces one at a time in input order, on the calling
  // thread; returns false to stop the run after this piece.
  std::function<bool(const Piece&)> deliver;
  // Called on the calling thread when the next piece is not ready yet (the
  // input is slow or the workers are busy): push what was delivered out.
  std::function<void()> idle;
};

// Runs the batch: reads src to its end (or to a stop), works on every piece,
// delivers every piece in order.  Throws the source's read error after
// delivering every piece read before it, or the first exception of a work
// callback.
void run_pipeline(ByteSource& src, const PipelineOptions& options, const PipelineCallbacks& cb);

// Calls line(text, number) for every line of piece.text, with the line end
// ("\n" or "\r\n") removed; numbers count from piece.first_line.
template <class F>
void for_each_line(const Piece& piece, F&& line) {
  const char* s = piece.text.data();
  const char* const end = s + piece.text.size();
  long number = piece.first_line;
  while (s < end) {
    const auto* nl = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
    const char* e = nl != nullptr ? nl : end;
    std::string_view l(s, static_cast<std::size_t>(e - s));
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    line(l, number);
    ++number;
    s = nl != nullptr ? nl + 1 : end;
  }
}

}  // namespace kolve::cli
