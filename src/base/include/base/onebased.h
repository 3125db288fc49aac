// Fixed-size arrays indexed from 1, as the formulas of the library are
// written.  With KOLVE_CHECKED_INDEX defined (the sanitizer build) every
// index is checked and a slip aborts at once with its position; otherwise
// the access compiles to a plain offset.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kolve {

#if defined(KOLVE_CHECKED_INDEX)
[[noreturn]] inline void index_slip(const char* what, int i, int n) {
  std::fprintf(stderr, "kolve: index %d outside 1..%d of %s\n", i, n, what);
  std::abort();
}
#define KOLVE_INDEX(cond, what, i, n) \
  do {                                \
    if (!(cond)) ::kolve::index_slip(what, i, n); \
  } while (0)
#else
#define KOLVE_INDEX(cond, what, i, n) ((void)0)
#endif

// One-dimensional array a(1..N).
template <class T, int N>
struct Array1 {
  std::array<T, N> v{};

  T& operator()(int i) {
    KOLVE_INDEX(i >= 1 && i <= N, "Array1", i, N);
    return v[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    KOLVE_INDEX(i >= 1 && i <= N, "Array1", i, N);
    return v[static_cast<std::size_t>(i - 1)];
  }
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }
  static constexpr int size() { return N; }
};

// Two-dimensional array a(1..R, 1..C), stored column by column so that a
// column a(., j) is R consecutive values (a trace point, for example).
template <class T, int R, int C>
struct Array2 {
  std::array<T, static_cast<std::size_t>(R) * C> v{};

  T& operator()(int i, int j) {
    KOLVE_INDEX(i >= 1 && i <= R, "Array2 row", i, R);
    KOLVE_INDEX(j >= 1 && j <= C, "Array2 column", j, C);
    return v[static_cast<std::size_t>((j - 1) * R + (i - 1))];
  }
  const T& operator()(int i, int j) const {
    KOLVE_INDEX(i >= 1 && i <= R, "Array2 row", i, R);
    KOLVE_INDEX(j >= 1 && j <= C, "Array2 column", j, C);
    return v[static_cast<std::size_t>((j - 1) * R + (i - 1))];
  }
  // Pointer to the first element of column j.
  T* column(int j) {
    KOLVE_INDEX(j >= 1 && j <= C, "Array2 column", j, C);
    return v.data() + static_cast<std::size_t>((j - 1) * R);
  }
  static constexpr int rows() { return R; }
  static constexpr int cols() { return C; }
};

}  // namespace kolve
