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
  for_each_line(piece, [&](std::string_view l, long line_no) {
    // The text the line-by-line work reads: without a byte order mark on
    // the first line and the blanks before the values.  Anything else it
    // skips (comments, headers) fails to read here, or is never asked for.
    if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    const auto b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos || l[b] == '#') return;
    l.remove_prefix(b);
    Entry& e = entries_.emplace_back();
    e.line = line_no;
    e.text = l;
    e.point = inv.base;
    e.point.line = line_no;
    e.done = false;
    try {
      read(l, e.point);
    } catch (const std::exception&) {
      entries_.pop_back();  // the line's error is the line-by-line work's
    }
  });
  s_.results.resize(entries_.size() * all_fields_);
  s_.row.resize(n_fields_);
  for (std::size_t i = 0; i < entries_.size(); i += services::kMaxBlockPoints)
    evaluate(i, std::min(services::kMaxBlockPoints, entries_.size() - i));
}

void LineBlocks::evaluate(std::size_t first, std::size_t count) {
  const services::Command& cmd = *inv_.cmd;
  const std::size_t n_options = cmd.options.size();
  // The values of the block, option by option, and its results, field by
  // field.
  std::vector<Value>& values = s_.values;
  values.resize(n_options * count);
  services::PointBlock blk;
  blk.n = count;
  for (std::size_t k = 0; k < n_options; ++k) {
    if (!cmd.options[k].point) continue;
    Value* col = values.data() + k * count;
    for (std::size_t j = 0; j < count; ++j) col[j] = entries_[first + j].point.v[k];
    blk.column[k] = col;
  }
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
  p = e.point;
  return true;
}

bool LineBlocks::rows_of(long line, services::Emitter& em) {
  if (cursor_ >= entries_.size()) return false;
  const Entry& e = entries_[cursor_];
  if (e.line != line || !e.done) return false;
  // The cells the kernel makes of the same numbers: Cell::real, a missing
  // value where the number is not finite.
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
