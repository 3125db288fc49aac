// The batch pipeline and the thread team under it, driven by simple
// callbacks: order and completeness for any thread count and piece size,
// bounded memory, stopping, streaming of a slow feed, errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/pipeline.h"
#include "services/thread_team.h"
#include "support/test_support.h"

namespace kc = kolve::cli;
using namespace std::chrono_literals;

namespace {

// ---- The thread team --------------------------------------------------------------

TEST(ThreadTeam, RangesCoverEveryItemOnceInContiguousRuns) {
  struct Case {
    int threads;
    std::size_t n, grain;
  };
  const Case cases[] = {{1, 0, 0},   {1, 5, 0},    {2, 1, 0},   {4, 7, 0},
                        {4, 1000, 0}, {15, 1000, 3}, {8, 13, 100}, {3, 100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + " n " + std::to_string(c.n));
    kolve::services::ThreadTeam team(c.threads);
    std::vector<std::atomic<int>> hits(c.n);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    team.for_ranges(
        c.n,
        [&](std::size_t b, std::size_t e) {
          for (std::size_t i = b; i < e; ++i) hits[i].fetch_add(1);
          std::lock_guard<std::mutex> lk(m);
          ranges.emplace_back(b, e);
        },
        c.grain);
    for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(hits[i].load(), 1) << "item " << i;
    // The ranges tile [0, n): sorted, each starts where the last ended.
    std::sort(ranges.begin(), ranges.end());
    std::size_t at = 0;
    for (const auto& [b, e] : ranges) {
      EXPECT_EQ(b, at);
      EXPECT_LT(b, e);
      if (c.grain > 0) {
        EXPECT_LE(e - b, c.grain);
      }
      at = e;
    }
    EXPECT_EQ(at, c.n);
  }
}

TEST(ThreadTeam, MembersKeepTheirThreadsAndStateBetweenCalls) {
  kolve::services::ThreadTeam team(4);
  std::mutex m;
  std::map<int, std::thread::id> first;
  std::map<int, int> calls;  // member: value of its thread_local counter
  static thread_local int counter = 0;
  for (int round = 0; round < 3; ++round) {
    team.run([&](int member) {
      ++counter;
      std::lock_guard<std::mutex> lk(m);
      if (round == 0) {
        first[member] = std::this_thread::get_id();
      } else {
        EXPECT_EQ(first[member], std::this_thread::get_id()) << "member " << member;
      }
      calls[member] = counter;
    });
  }
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], std::this_thread::get_id());  // member 0 is the caller
  for (int k = 1; k < 4; ++k) EXPECT_EQ(calls[k], 3) << "member " << k;
}

TEST(ThreadTeam, ExceptionOfAnyMemberReachesTheCaller) {
  for (int threads : {1, 3}) {
    kolve::services::ThreadTeam team(threads);
    EXPECT_THROW(team.for_ranges(100, [](std::size_t b, std::size_t e) {
      if (b <= 57 && 57 < e) throw std::runtime_error("item 57");
    }, 5), std::runtime_error);
    // The team still works afterwards.
    std::atomic<std::size_t> sum{0};
    team.for_ranges(10, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) sum += i;
    });
    EXPECT_EQ(sum.load(), 45u);
  }
}

// ---- The pipeline -------------------------------------------------------------------

// The lines of a text as the pipeline promises to see them, split here
// independently: at '\n', a '\r' before it dropped, a last line without
// line end kept if it is not empty.
std::vector<std::string> reference_lines(const std::string& text) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) {
    if (cur.back() == '\r') cur.pop_back();
    v.push_back(cur);
  }
  return v;
}

// A source that hands out a text in reads of at most `chunk` bytes.
class TextSource : public kc::ByteSource {
 public:
  TextSource(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>&) override {
    const std::size_t k = std::min({n, chunk_, text_.size() - at_});
    text_.copy(buf, k, at_);
    at_ += k;
    if (fail_at_ != std::string::npos && at_ >= fail_at_) throw std::runtime_error("disk gone");
    return k;
  }
  std::size_t at_ = 0;
  std::size_t fail_at_ = std::string::npos;

 private:
  std::string text_;
  std::size_t chunk_;
};

// Work that writes "number:text|" per line, with a sleep on lines that ask
// for one, so that pieces finish out of order.
void echo_work(kc::Piece& p) {
  kc::for_each_line(p, [&](std::string_view l, long number) {
    if (l.starts_with("slow")) std::this_thread::sleep_for(2ms);
    p.out += std::to_string(number) + ":" + std::string(l) + "|";
    ++p.points;
  });
}

std::string sample_text() {
  std::string t = "\xEF\xBB\xBF" "first\r\n\n# comment\r\n";
  for (int k = 0; k < 3000; ++k) {
    t += (k % 97 == 0 ? "slow " : "") + std::to_string(k * 7919 % 10007) + " " + std::to_string(k) + "\n";
    if (k == 1500) t += std::string(70000, 'x') + "\n";  // longer than a piece
    if (k % 500 == 0) t += "\r\n";
  }
  t += "last line without end";
  return t;
}

TEST(Pipeline, EveryLineOnceInInputOrderForAnyThreadsAndCuts) {
  const std::string text = sample_text();
  std::string want;
  {
    const auto lines = reference_lines(text);
    for (std::size_t k = 0; k < lines.size(); ++k)
      want += std::to_string(k + 1) + ":" + lines[k] + "|";
  }
  struct Case {
    int threads;
    std::size_t chunk, max_piece, min_piece;
  };
  const Case cases[] = {{1, 1 << 18, 1 << 16, 256}, {1, 7, 1 << 16, 256},  {2, 1 << 18, 1 << 16, 256},
                        {4, 13, 4096, 16},         {4, 1 << 18, 4096, 1}, {15, 1000, 1 << 16, 64},
                        {8, 1, 4096, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + " reads of " + std::to_string(c.chunk));
    TextSource src(text, c.chunk);
    kc::PipelineOptions opt;
    opt.threads = c.threads;
    opt.max_piece = c.max_piece;
    opt.min_piece = c.min_piece;
    std::string got;
    std::uint64_t next = 0;
    long points = 0;
    kc::run_pipeline(src, opt,
                     {echo_work,
                      [&](const kc::Piece& p) {
                        EXPECT_EQ(p.index, next);
                        ++next;
                        got += p.out;
                        points += p.points;
                        return true;
                      },
                      nullptr});
    EXPECT_TRUE(got == want) << "output differs at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    EXPECT_EQ(points, static_cast<long>(reference_lines(text).size()));
  }
}

TEST(Pipeline, SlowWorkGetsPiecesOfOneLineOnceTimed) {
  // Lines of 20 bytes that take at least 1 ms each: once a piece has been
  // timed, a piece aims at 1 ms and so holds a single line.  Every piece
  // after the first batch in flight is cut after some piece was timed.
  std::string text;
  for (int k = 0; k < 120; ++k) text += "slowish line " + std::to_string(100000 + k) + "\n";
  kc::PipelineOptions opt;
  opt.threads = 4;
  opt.pieces_in_flight = 6;
  std::mutex m;
  std::set<std::thread::id> workers;
  std::string got;
  std::map<std::uint64_t, int> lines_of_piece;
  TextSource src(text, 1 << 18);
  kc::run_pipeline(src, opt,
                   {[&](kc::Piece& p) {
                      int n = 0;
                      kc::for_each_line(p, [&](std::string_view l, long) {
                        std::this_thread::sleep_for(1ms);
                        p.out += std::string(l) + "\n";
                        ++n;
                      });
                      std::lock_guard<std::mutex> lk(m);
                      workers.insert(std::this_thread::get_id());
                      lines_of_piece[p.index] = n;
                    },
                    [&](const kc::Piece& p) {
                      got += p.out;
                      return true;
                    },
                    nullptr});
  EXPECT_EQ(got, text);
  for (const auto& [index, n] : lines_of_piece) {
    if (index >= 6) {
      EXPECT_EQ(n, 1) << "piece " << index;
    }
  }
  EXPECT_GE(workers.size(), 3u);
}

// An endless source of numbered lines that records how far it has read.
class EndlessSource : public kc::ByteSource {
 public:
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) override {
    if (stop) return 0;
    std::size_t k = 0;
    while (k + 16 <= n) {
      const std::string l = std::to_string(1000000000LL + line_++) + "12345\n";
      l.copy(buf + k, l.size());
      k += l.size();
    }
    read_ += k;
    return k;
  }
  std::atomic<long long> read_{0};

 private:
  long long line_ = 0;
};

TEST(Pipeline, StopEndsTheRunAndMemoryStaysBounded) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    EndlessSource src;
    kc::PipelineOptions opt;
    opt.threads = threads;
    long long delivered = 0;
    long long most_ahead = 0;
    long last_line = 0;
    kc::run_pipeline(src, opt,
                     {[](kc::Piece& p) {
                        kc::for_each_line(p, [&](std::string_view, long number) {
                          // The fatal line: the rest of the piece is not worked on.
                          if (number == 300000) {
                            p.stop = true;
                            p.notes.push_back({p.out.size(), 1, "fatal"});
                          }
                          if (!p.stop) p.out += "r\n";
                        });
                      },
                      [&](const kc::Piece& p) {
                        delivered += static_cast<long long>(p.text.size());
                        most_ahead = std::max(most_ahead, src.read_.load() - delivered);
                        last_line = p.first_line;
                        return true;
                      },
                      nullptr});
    // 300000 lines of 16 bytes were needed; the run stopped with the piece
    // of the fatal line, and never held more than a few megabytes unwritten.
    EXPECT_GE(delivered, 300000LL * 16);
    EXPECT_LE(delivered, 300000LL * 16 + (1 << 16));
    EXPECT_LE(last_line, 300000);
    EXPECT_LT(most_ahead, 8LL << 20);
  }
}

TEST(Pipeline, ReadWorkAndDeliverErrorsReachTheCaller) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::string text;
    for (int k = 0; k < 20000; ++k) text += std::to_string(k) + "\n";
    TextSource src(text, 4096);
    src.fail_at_ = 40960;  // the read that reaches this byte fails
    kc::PipelineOptions opt;
    opt.threads = threads;
    std::string got;
    EXPECT_THROW(kc::run_pipeline(src, opt, {echo_work, [&](const kc::Piece& p) {
                                               got += p.out;
                                               return true;
                                             }, nullptr}),
                 std::runtime_error);
    // Every line of the reads before the failing one, in order.
    const auto before = reference_lines(text.substr(0, text.rfind('\n', 40960 - 4096 - 1) + 1));
    std::string want;
    for (std::size_t k = 0; k < before.size(); ++k) want += std::to_string(k + 1) + ":" + before[k] + "|";
    EXPECT_EQ(got, want);

    TextSource src2(text, 4096);
    EXPECT_THROW(kc::run_pipeline(src2, opt, {[](kc::Piece& p) {
                                                if (p.first_line > 5000) throw std::logic_error("bug");
                                              },
                                              [](const kc::Piece&) { return true; }, nullptr}),
                 std::logic_error);
    // An exception of the writer's side (the output failed) ends the run
    // too, with the reader and the workers stopped (the input is longer than
    // what may be in flight, so the reader would wait for ever otherwise).
    std::string long_text;
    for (int k = 0; k < 600000; ++k) long_text += std::to_string(k) + "\n";
    TextSource src3(long_text, 4096);
    EXPECT_THROW(kc::run_pipeline(src3, opt, {echo_work,
                                              [](const kc::Piece& p) {
                                                if (p.first_line > 3000) throw std::length_error("disk full");
                                                return true;
                                              },
                                              nullptr}),
                 std::length_error);
  }
}

// A feed that sends line k only once the row of line k-1 has been
// delivered and pushed out (idle), as a person typing at a terminal would.
class TypistSource : public kc::ByteSource {
 public:
  explicit TypistSource(int lines) : lines_(lines) {}
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) override {
    std::unique_lock<std::mutex> lk(m_);
    if (sent_ == lines_) return 0;
    if (sent_ > 0 && !cv_.wait_for(lk, 10s, [&] { return flushed_ >= sent_ || stop; })) {
      timed_out_ = true;
      return 0;
    }
    const std::string l = "point " + std::to_string(sent_ + 1) + "\n";
    l.copy(buf, std::min(n, l.size()));
    ++sent_;
    return l.size();
  }
  // The rows delivered so far have been written out.
  void flushed(int rows) {
    {
      std::lock_guard<std::mutex> lk(m_);
      flushed_ = rows;
    }
    cv_.notify_all();
  }
  bool timed_out_ = false;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int lines_;
  int sent_ = 0, flushed_ = 0;
};

TEST(Pipeline, SlowFeedGetsEachRowOutBeforeTheNextLine) {
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    TypistSource src(25);
    kc::PipelineOptions opt;
    opt.threads = threads;
    int delivered = 0;
    std::string got;
    kc::run_pipeline(src, opt,
                     {echo_work,
                      [&](const kc::Piece& p) {
                        got += p.out;
                        delivered += static_cast<int>(p.points);
                        return true;
                      },
                      [&] { src.flushed(delivered); }});
    EXPECT_FALSE(src.timed_out_);
    std::string want;
    for (int k = 1; k <= 25; ++k) want += std::to_string(k) + ":point " + std::to_string(k) + "|";
    EXPECT_EQ(got, want);
  }
}

TEST(Pipeline, FileDescriptorSourcesPipesAndFiles) {
  kolve::test::ScopedWorkDir wd;
  wd.write_file("in.txt", "1 2\n3 4\n5");
  const int fd = ::open((wd.path() / "in.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    kc::FdSource src(fd);
    EXPECT_EQ(src.size(), 9);
    std::string got;
    kc::PipelineOptions opt;
    kc::run_pipeline(src, opt, {echo_work, [&](const kc::Piece& p) {
                                  got += p.out;
                                  return true;
                                }, nullptr});
    EXPECT_EQ(got, "1:1 2|2:3 4|3:5|");
  }
  ::close(fd);
  // A pipe: its size is not known; a writer that pauses between lines.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    for (const char* l : {"a\n", "b\n", "c"}) {
      EXPECT_GT(::write(w, l, std::strlen(l)), 0);
      std::this_thread::sleep_for(5ms);
    }
    ::close(w);
  });
  kc::FdSource src(fds[0]);
  EXPECT_EQ(src.size(), -1);
  std::string got;
  kc::PipelineOptions opt;
  opt.threads = 2;
  kc::run_pipeline(src, opt, {echo_work, [&](const kc::Piece& p) {
                                got += p.out;
                                return true;
                              }, nullptr});
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(got, "1:a|2:b|3:c|");
}

}  // namespace
