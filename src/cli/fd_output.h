// The program's standard output as a stream buffer over the file
// descriptor, so that a failed write keeps the system's reason: iostreams
// only say that something failed, and errno is long gone by the time the
// program looks.
#pragma once

#include <streambuf>
#include <vector>

namespace kolve::cli {

// Buffers what is written and hands it to write(2) on the descriptor when
// the buffer is full and on every flush.  After the first failed write the
// buffer refuses everything (the stream sets its badbit) and error() gives
// the errno of that write; nothing later is tried.
//   threads   one writer (the program writes its output from one thread)
class FdOutputBuffer : public std::streambuf {
 public:
  explicit FdOutputBuffer(int fd, std::size_t size = 1 << 16);
  ~FdOutputBuffer() override;
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  // 0 while every write succeeded, else the errno of the first that failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();  // writes the buffer out; false (and error_ set) on failure
  bool write_all(const char* p, std::size_t n);

  int fd_;
  std::vector<char> buf_;
  int error_ = 0;
};

}  // namespace kolve::cli
