#include "batch_blocks.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kolve::cli {

using services::Cell;
using services::Point;
using services::Value;

LineBlocks::LineBlocks(const services::Invocation& inv, const services::Prepared& prepared,
                       const Piece& piece,
                       const std::function<void(std::string_view, Point&)>& read)
    : inv_(inv), prepared_(prepared), s_(storage()), entries_(s_.entries) {
  entries_.clear();
  const services::Command& cmd = *inv.cmd;
  if (cmd.evaluate_block == nullptr || !inv.batch) return;
  n_fields_ = cmd.fields_of(inv).size();
  all_fields_ = cmd.fields.size();
  n_options_ = cmd.options.size();
  for (std::size_t k = 0; k < n_options_; ++k)
    if (cmd.options[k].point) point_options_.push_back(k);
  // A line's values are read over the options' values, as the line-by-line
  // work reads them; only the point options change.
  Point q = inv.base;
  for_each_line(piece, [&](std::string_view l, long line_no) {
    // The text the line-by-line work reads: without a byte order mark on
    // the first line and the blanks before the values.  Anything else it
    // skips (comments, headers) fails to read here, or is never asked for.
    if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    const auto b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos || l[b] == '#') return;
    l.remove_prefix(b);
    for (const std::size_t k : point_options_) q.v[k] = inv.base.v[k];
    q.line = line_no;
    try {
      read(l, q);
    } catch (const std::exception&) {
      return;  // the line's error is the line-by-line work's
    }
    const std::size_t e = entries_.size();
    entries_.push_back(Entry{line_no, l, false});
    if (e % services::kMaxBlockPoints == 0)
      s_.values.resize((e / services::kMaxBlockPoints + 1) * n_options_ *
                       services::kMaxBlockPoints);
    for (const std::size_t k : point_options_) value(e, k) = q.v[k];
  });
  s_.results.resize(entries_.size() * all_fields_);
  s_.row.resize(n_fields_);
  for (std::size_t i = 0; i < entries_.size(); i += services::kMaxBlockPoints)
    evaluate(i, std::min(services::kMaxBlockPoints, entries_.size() - i));
}

void LineBlocks::evaluate(std::size_t first, std::size_t count) {
  const services::Command& cmd = *inv_.cmd;
  // The values of the block, option by option, as they were read, and its
  // results, field by field.
  services::PointBlock blk;
  blk.n = count;
  for (const std::size_t k : point_options_) blk.column[k] = &value(first, k);
  std::vector<float>& out = s_.out;
  out.resize(all_fields_ * count);
  std::vector<float*>& cols = s_.cols;
  cols.resize(all_fields_);
  for (std::size_t f = 0; f < all_fields_; ++f) cols[f] = f < n_fields_ ? out.data() + f * count : nullptr;
  std::vector<unsigned char>& done = s_.done;
  done.assign(count, 0);
  services::BlockResult res;
  res.column = cols.data();
  res.done = done.data();
  cmd.evaluate_block(inv_, prepared_, blk, res);
  for (std::size_t j = 0; j < count; ++j) {
    if (!done[j]) continue;
    entries_[first + j].done = true;
    for (std::size_t f = 0; f < n_fields_; ++f)
      s_.results[(first + j) * all_fields_ + f] = out[f * count + j];
  }
}

LineBlocks::Storage& LineBlocks::storage() {
  thread_local Storage s;
  return s;
}

bool LineBlocks::point_of(long line, std::string_view l, Point& p) {
  while (cursor_ < entries_.size() && entries_[cursor_].line < line) ++cursor_;
  if (cursor_ >= entries_.size()) return false;
  const Entry& e = entries_[cursor_];
  if (e.line != line || e.text.data() != l.data() || e.text.size() != l.size()) return false;
  // p holds the options' values; the line's are put over them.
  for (const std::size_t k : point_options_) p.v[k] = value(cursor_, k);
  matched_ = line;
  return true;
}

bool LineBlocks::rows_of(long line, services::Emitter& em) {
  if (cursor_ >= entries_.size()) return false;
  const Entry& e = entries_[cursor_];
  // Only for a line whose values were those read ahead (point_of).
  if (e.line != line || !e.done || matched_ != line) return false;
  const float* r = s_.results.data() + cursor_ * all_fields_;
  Cell* cells = s_.row.data();
  for (std::size_t f = 0; f < n_fields_; ++f) {
    // Cell::real(r[f]), written in place (a copy of the returned cell would
    // be read back in pieces other than those it was stored in, a stall).
    Cell& c = cells[f];
    c.type = std::isfinite(r[f]) ? Cell::Type::real : Cell::Type::missing;
    c.r = c.type == Cell::Type::real ? r[f] : 0.0f;
  }
  em.row(std::span<const Cell>(cells, n_fields_));
  return true;
}

}  // namespace kolve::cli
