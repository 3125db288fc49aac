/*
 * Picks the known name with the fewest edits from a mistyped one, filling a table of prefix
 * distances for each candidate, and then drops a match too distant for the name's length.
 */
#include "suggest.h"

#include <algorithm>
#include <vector>

namespace kolve::cli {

namespace {
// Edit distance with adjacent transpositions (optimal string alignment).
std::size_t edits(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  // d[i][j] is the distance between the first i letters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}
}  // namespace

std::string nearest_name(std::string_view name, std::span<const std::string_view> candidates) {
  // Names longer than any option are not misspellings worth the table.
  if (name.empty() || name.size() > 64) return {};
  std::string_view best;
  // Starting at 3 with a strict comparison admits at most 2 edits; on a tie the earlier candidate
  // stays.
  std::size_t best_edits = 3;
  for (const std::string_view c : candidates) {
    const std::size_t e = edits(name, c);
    if (e < best_edits) {
      best_edits = e;
      best = c;
    }
  }
  // One edit needs a name of at least 3 letters, two edits at least 5.
  if (best.empty() || 2 * best_edits >= name.size()) return {};
  return std::string(best);
}

}  // namespace kolve::cli
