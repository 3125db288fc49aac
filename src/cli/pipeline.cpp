#include "cli/pipeline.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "services/thread_team.h"

namespace kolve::cli {

using services::ThreadTeam;

// ---- Sources ------------------------------------------------------------------

FdSource::FdSource(int fd) : fd_(fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // What is left of a regular file from its current offset.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    size_ = static_cast<long long>(st.st_size) - (at > 0 ? static_cast<long long>(at) : 0);
  }
}

std::size_t FdSource::read(char* buf, std::size_t n, const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return 0;
    // Wait in short steps, so that a run stopped by a fatal error does not
    // hang on a feed that sends nothing more.
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready == 0) continue;
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t got = ::read(fd_, buf, n);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error(std::string("cannot read the batch input: ") + std::strerror(errno));
    }
    return static_cast<std::size_t>(got);
  }
}

std::size_t StreamSource::read(char* buf, std::size_t n, const std::atomic<bool>&) {
  in_.read(buf, static_cast<std::streamsize>(n));
  const auto got = static_cast<std::size_t>(in_.gcount());
  if (in_.bad()) throw std::runtime_error("cannot read the batch input");
  return got;
}

namespace {

// The number of line ends in [b, e): eight bytes at a time (a byte equal to
// '\n' becomes a zero byte, and the zero bytes of a word are found exactly
// by the carry-free test below), for the reader goes over every byte of the
// input.
long count_line_ends(const char* b, const char* e) {
  constexpr std::uint64_t kOnes7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kNl = 0x0a0a0a0a0a0a0a0aULL;
  long n = 0;
  while (e - b >= 8) {
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    const std::uint64_t x = w ^ kNl;
    const std::uint64_t nonzero = ((x & kOnes7) + kOnes7) | x;
    // One high bit per '\n' byte, summed by a multiplication into the top byte.
    n += static_cast<long>((((~nonzero & kHigh) >> 7) * 0x0101010101010101ULL) >> 56);
    b += 8;
  }
  for (; b < e; ++b) n += *b == '\n' ? 1 : 0;
  return n;
}

// ---- Cutting the input into pieces ------------------------------------------------

// Reads the source and hands over runs of whole lines: every read's complete
// lines at once (cut into pieces of at most limit() bytes where a line end
// allows), so that a slow feed gets each line through as it arrives.  A line
// longer than a piece makes a piece of its own.
class Cutter {
 public:
  Cutter(ByteSource& src, std::size_t read_bytes) : src_(src), read_bytes_(read_bytes) {}

  // emit(text, length, first_line) for every piece; returns false to stop.
  // after_read(short_read) once the pieces of one read are handed over.
  // Returns at the end of the input, when emit returns false, or when stop
  // is set.  The source's exceptions pass through.
  template <class Limit, class Emit, class AfterRead>
  void run(const std::atomic<bool>& stop, Limit&& limit, Emit&& emit, AfterRead&& after_read) {
    std::string buf;           // the bytes read, from begin to end
    std::size_t begin = 0;     // start of the bytes not handed over
    std::size_t end = 0;
    std::size_t scanned = 0;   // no line end in [begin, scanned)
    long line = 1;
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      // Room for one more read behind what is kept (a partial line), moved
      // to the front; the buffer grows only for a line longer than a read.
      if (buf.size() - end < read_bytes_) {
        if (begin > 0) {
          std::memmove(buf.data(), buf.data() + begin, end - begin);
          scanned -= begin;
          end -= begin;
          begin = 0;
        }
        if (buf.size() - end < read_bytes_) buf.resize(std::max(2 * buf.size(), end + read_bytes_));
      }
      const std::size_t got = src_.read(buf.data() + end, read_bytes_, stop);
      end += got;
      const bool eof = got == 0;
      if (eof && stop.load(std::memory_order_relaxed)) return;
      while (begin < end) {
        const std::size_t avail = end - begin;
        const std::size_t lim = std::max<std::size_t>(1, limit());
        const char* const b = buf.data() + begin;
        std::size_t cut = 0;  // length of the piece, 0: none yet
        if (const void* nl = memrchr(b, '\n', std::min(avail, lim)); nl != nullptr) {
          cut = static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1;
        } else if (avail > lim) {
          // A line longer than a piece: up to its end.
          const std::size_t from = std::max(scanned, begin + lim) - begin;
          if (const void* nl2 = std::memchr(b + from, '\n', avail - from); nl2 != nullptr)
            cut = static_cast<std::size_t>(static_cast<const char*>(nl2) - b) + 1;
        }
        if (cut == 0) {
          scanned = end;
          if (!eof) break;
          cut = avail;  // the last line, without a line end
        }
        if (!emit(b, cut, line)) return;
        line += count_line_ends(b, b + cut);
        begin += cut;
        scanned = std::max(scanned, begin);
      }
      if (eof) return;
      after_read(got < read_bytes_);
    }
  }

 private:
  ByteSource& src_;
  std::size_t read_bytes_;
};

// ---- One thread ----------------------------------------------------------------------

void run_serial(ByteSource& src, const PipelineOptions& opt, const PipelineCallbacks& cb) {
  std::atomic<bool> stop{false};
  Piece piece;
  Cutter cutter(src, opt.read_bytes);
  cutter.run(
      stop, [&] { return opt.max_piece; },
      [&](const char* text, std::size_t n, long first_line) {
        piece.text.assign(text, n);
        piece.first_line = first_line;
        piece.clear_results();
        cb.work(piece);
        const bool go = cb.deliver(piece) && !piece.stop;
        ++piece.index;
        return go;
      },
      // A short read: the input has nothing more right now, so what was
      // written goes out before the next read waits.
      [&](bool short_read) {
        if (short_read && cb.idle) cb.idle();
      });
}

// ---- Reader, workers and writer ---------------------------------------------------------

class Threaded {
 public:
  Threaded(ByteSource& src, const PipelineOptions& opt, const PipelineCallbacks& cb)
      : src_(src), opt_(opt), cb_(cb) {
    // Many small pieces may be in flight (slow work cut into single lines,
    // so that one slow line does not leave the other workers idle while the
    // writer waits for it), but never more than the byte budget of input.
    const int k = opt.pieces_in_flight > 0 ? opt.pieces_in_flight : std::min(64 * opt.threads, 4096);
    slots_.assign(static_cast<std::size_t>(k), nullptr);
    max_pieces_ = static_cast<std::size_t>(k);
    max_piece_ = std::max<std::size_t>(
        4096, std::min(opt.max_piece, opt.bytes_in_flight / static_cast<std::size_t>(opt.threads + 1)));
  }

  void run() {
    ThreadTeam team(opt_.threads + 2);
    team.run([this](int member) {
      if (member == 0) writer();
      else if (member == 1) reader();
      else worker();
    });
    if (work_error_) std::rethrow_exception(work_error_);
    if (read_error_ && !stopped_by_deliver_) std::rethrow_exception(read_error_);
  }

 private:
  std::size_t limit() const {
    const double ns_per_byte = ns_per_byte_.load(std::memory_order_relaxed);
    if (ns_per_byte < 0.0) return opt_.min_piece;
    if (ns_per_byte == 0.0) return max_piece_;
    const double want = static_cast<double>(opt_.target_ns) / ns_per_byte;
    if (want >= static_cast<double>(max_piece_)) return max_piece_;
    // Down to a single line per piece for slow work.
    return std::max<std::size_t>(1, static_cast<std::size_t>(want));
  }

  void stop_all() {
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_.store(true);
    }
    reader_cv_.notify_all();
    worker_cv_.notify_all();
    writer_cv_.notify_all();
  }

  // A free piece buffer, waiting for one; nullptr when the run stops.
  Piece* acquire() {
    std::unique_lock<std::mutex> lk(m_);
    reader_cv_.wait(lk, [&] {
      if (stop_.load()) return true;
      const bool buffer = !free_.empty() || owned_.size() < max_pieces_;
      return buffer && (bytes_in_flight_ < opt_.bytes_in_flight || read_count_ == next_);
    });
    if (stop_.load()) return nullptr;
    if (free_.empty()) {
      owned_.push_back(std::make_unique<Piece>());
      return owned_.back().get();
    }
    Piece* p = free_.back();
    free_.pop_back();
    return p;
  }

  void reader() {
    Cutter cutter(src_, opt_.read_bytes);
    std::uint64_t index = 0;
    Piece* p = nullptr;  // the buffer of the next piece
    try {
      cutter.run(
          stop_,
          // The size is chosen once a buffer is free, from the timings of
          // the pieces done by then.
          [&] {
            if (p == nullptr) p = acquire();
            return limit();
          },
          [&](const char* text, std::size_t n, long first_line) {
            if (p == nullptr) p = acquire();
            if (p == nullptr) return false;
            p->text.assign(text, n);
            p->first_line = first_line;
            p->index = index++;
            {
              std::lock_guard<std::mutex> lk(m_);
              queue_.push_back(p);
              read_count_ = index;
              bytes_in_flight_ += n;
            }
            p = nullptr;
            worker_cv_.notify_one();
            return true;
          },
          [](bool) {});
    } catch (...) {
      std::lock_guard<std::mutex> lk(m_);
      read_error_ = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lk(m_);
      if (p != nullptr) free_.push_back(p);
      reader_done_ = true;
    }
    worker_cv_.notify_all();
    writer_cv_.notify_all();
  }

  void worker() {
    for (;;) {
      Piece* p = nullptr;
      {
        std::unique_lock<std::mutex> lk(m_);
        worker_cv_.wait(lk, [&] { return stop_.load() || !queue_.empty() || reader_done_; });
        if (stop_.load() || queue_.empty()) return;
        p = queue_.front();
        queue_.pop_front();
      }
      const auto t0 = std::chrono::steady_clock::now();
      p->clear_results();
      try {
        cb_.work(*p);
      } catch (...) {
        {
          std::lock_guard<std::mutex> lk(m_);
          if (!work_error_) work_error_ = std::current_exception();
        }
        stop_all();
        return;
      }
      const auto t1 = std::chrono::steady_clock::now();
      const double ns = static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
      bool wake = false;
      {
        std::lock_guard<std::mutex> lk(m_);
        // The cost of a byte of input, a running mean over the last pieces
        // rather than over the whole run: a one-off cost at the start (the
        // CGM tables loaded by the first points, a model built for a new
        // year) would otherwise keep the pieces small, and their hand-overs
        // would cost more than their work, for the rest of the run.
        const double r = ns / static_cast<double>(std::max<std::size_t>(1, p->text.size()));
        const double was = ns_per_byte_.load(std::memory_order_relaxed);
        ns_per_byte_.store(was < 0.0 ? r : was + (r - was) / 8.0, std::memory_order_relaxed);
        slots_[p->index % slots_.size()] = p;
        wake = p->index == next_;
      }
      if (wake) writer_cv_.notify_one();
    }
  }

  void writer() {
    // However the writer leaves (the end, a stop, an exception of deliver
    // or idle), the reader and the workers are told to finish, so that the
    // team's run returns.
    struct StopAtExit {
      Threaded* t;
      ~StopAtExit() { t->stop_all(); }
    } stop_at_exit{this};
    for (;;) {
      Piece* p = nullptr;
      {
        std::unique_lock<std::mutex> lk(m_);
        const auto ready = [&] {
          Piece* s = slots_[next_ % slots_.size()];
          return s != nullptr && s->index == next_;
        };
        const auto finished = [&] { return stop_.load() || (reader_done_ && next_ == read_count_); };
        if (!ready() && !finished()) {
          // The next piece is not done: what was delivered goes out now,
          // so that rows of a slow feed are seen as soon as computed.
          lk.unlock();
          if (cb_.idle) cb_.idle();
          lk.lock();
          writer_cv_.wait(lk, [&] { return ready() || finished(); });
        }
        if (!ready()) break;
        p = slots_[next_ % slots_.size()];
        slots_[next_ % slots_.size()] = nullptr;
      }
      const bool go = cb_.deliver(*p) && !p->stop;
      {
        std::lock_guard<std::mutex> lk(m_);
        free_.push_back(p);
        bytes_in_flight_ -= p->text.size();
        ++next_;
      }
      reader_cv_.notify_one();
      if (!go) {
        stopped_by_deliver_ = true;
        break;
      }
    }
  }

  ByteSource& src_;
  const PipelineOptions& opt_;
  const PipelineCallbacks& cb_;
  std::size_t max_piece_ = 0;
  std::size_t max_pieces_ = 0;
  std::size_t bytes_in_flight_ = 0;  // input bytes read and not yet delivered

  std::mutex m_;
  std::condition_variable reader_cv_, worker_cv_, writer_cv_;
  std::vector<std::unique_ptr<Piece>> owned_;
  std::vector<Piece*> free_;    // buffers not in use
  std::deque<Piece*> queue_;    // read, waiting for a worker
  std::vector<Piece*> slots_;   // done, by index modulo the pieces in flight
  std::uint64_t read_count_ = 0;  // pieces handed over by the reader
  std::uint64_t next_ = 0;        // the piece the writer delivers next
  bool reader_done_ = false;
  bool stopped_by_deliver_ = false;
  std::atomic<bool> stop_{false};
  std::exception_ptr read_error_, work_error_;
  // Work per byte of input, ns (negative: nothing timed yet).
  std::atomic<double> ns_per_byte_{-1.0};
};

}  // namespace

void run_pipeline(ByteSource& src, const PipelineOptions& options, const PipelineCallbacks& cb) {
  if (options.threads <= 1) {
    run_serial(src, options, cb);
    return;
  }
  Threaded(src, options, cb).run();
}

}  // namespace kolve::cli
