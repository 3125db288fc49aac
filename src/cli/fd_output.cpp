/*
 * Collects output in a buffer and hands it to write(2). Direct writes drain the buffer first,
 * which keeps the bytes in order.
 */
#include "fd_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kolve::cli {

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t size) : fd_(fd), buf_(size) {
  setp(buf_.data(), buf_.data() + buf_.size());
}

// A failure here can no longer be reported, so flush and check error() before destruction.
FdOutputBuffer::~FdOutputBuffer() { drain(); }

bool FdOutputBuffer::write_all(const char* p, std::size_t n) {
  if (error_ != 0) return false;
  // write may take fewer bytes than asked; the loop goes on behind them and repeats a call
  // interrupted by a signal.
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error_ = w < 0 && errno != 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FdOutputBuffer::drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = write_all(pbase(), n);
  // The buffer is emptied even after a failure, so its bytes are dropped.
  setp(buf_.data(), buf_.data() + buf_.size());
  return ok;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int FdOutputBuffer::sync() { return drain() ? 0 : -1; }

std::streamsize FdOutputBuffer::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  const std::size_t want = static_cast<std::size_t>(n);
  // A piece larger than the room left goes out directly after the buffer.
  if (want > static_cast<std::size_t>(epptr() - pptr())) {
    if (!drain()) return 0;
    // A piece smaller than the whole buffer is copied into it, now empty.
    if (want >= buf_.size()) return write_all(s, want) ? n : 0;
  }
  std::copy(s, s + want, pptr());
  pbump(static_cast<int>(want));
  return n;
}

}  // namespace kolve::cli
