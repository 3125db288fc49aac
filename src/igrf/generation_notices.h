// Notices of the coefficient generations (years extrapolated or clamped):
// recorded per thread for the caller to read; the library prints nothing.
#pragma once

#include <string>
#include <vector>

namespace kolve {

enum class NoticeKind { field_year_extrapolated, reference_year_clamped };

struct Notice {
  NoticeKind kind;
  std::string text;
};

// Hands over (and clears) the notices this thread has recorded.
std::vector<Notice> take_notices();

namespace detail {
void post_notice(NoticeKind kind, std::string text);
}  // namespace detail

}  // namespace kolve
