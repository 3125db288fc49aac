#include "array_collector.h"

#include <map>

namespace kolve::services {

void note_error(ThreadLog& log, ServiceError::Kind kind, std::size_t index, int option,
                std::string message) {
  ServiceError& e = log.error;
  // The lowest point wins, whatever the kind, so that the error reported
  // does not depend on which thread met which failure first.
  const bool better = e.kind == ServiceError::Kind::none || index < e.index;
  if (!better) return;
  e.kind = kind;
  e.index = index;
  e.option = option;
  e.message = std::move(message);
}

void merge_logs(const Invocation& inv, std::vector<ThreadLog>& logs, ArrayResult& res) {
  // The lowest failure, and every warning text once with its first point.
  std::map<std::string, ArrayWarning> by_text;
  std::array<std::size_t, kYearWarnings> year_count{}, year_first{};
  for (ThreadLog& log : logs) {
    for (std::size_t k = 0; k < kYearWarnings; ++k) {
      if (log.year_count[k] == 0) continue;
      if (year_count[k] == 0 || log.year_first[k] < year_first[k]) year_first[k] = log.year_first[k];
      year_count[k] += log.year_count[k];
    }
    if (log.error.kind != ServiceError::Kind::none) {
      ThreadLog tmp;
      tmp.error = res.error;
      note_error(tmp, log.error.kind, log.error.index, log.error.option, log.error.message);
      res.error = std::move(tmp.error);
    }
    for (auto& [i, text] : log.warnings) {
      ArrayWarning& w = by_text[text];
      if (w.count == 0 || (i != kNoPoint && (w.first == kNoPoint || i < w.first))) w.first = i;
      ++w.count;
    }
  }
  for (auto& [text, w] : by_text) {
    w.message = text;
    res.warnings.push_back(std::move(w));
  }
  // The program's text of each year kind, without its count of points.
  for (std::size_t k = 0; k < kYearWarnings; ++k) {
    if (year_count[k] == 0) continue;
    YearWarnings one(inv.generation);
    one.add_point(1u << k);
    const std::vector<std::string> lines = one.lines();
    if (lines.empty()) continue;
    std::string text = lines[0];
    if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
    res.warnings.push_back(ArrayWarning{std::move(text), year_first[k], year_count[k]});
  }
  std::stable_sort(res.warnings.begin(), res.warnings.end(),
                   [](const ArrayWarning& a, const ArrayWarning& b) {
                     const std::size_t fa = a.first == kNoPoint ? 0 : a.first + 1;
                     const std::size_t fb = b.first == kNoPoint ? 0 : b.first + 1;
                     return fa < fb;
                   });
}

}  // namespace kolve::services
