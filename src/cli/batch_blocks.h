// The points of a batch piece through the service's block kernel
// (Command::evaluate_block), ahead of the line-by-line work.
//
// Before a piece is worked line by line, LineBlocks reads the values of its
// lines and evaluates the points it can in blocks.  The line-by-line work
// then asks it, line by line in input order, for the values of the line
// (point_of: the values read ahead, where the line's text is the very text
// read ahead) and for its rows (rows_of: the cells of the block's results).
// A line it has nothing for (a line whose values could not be read, a point
// the block kernel left, a service without a block kernel) is worked as
// before, so that its errors, warnings and rows are the kernel's.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "cli/pipeline.h"
#include "services/command.h"
#include "services/rows.h"

namespace kolve::cli {

class LineBlocks {
 public:
  // read(text, p) puts the values of a line's text over p, as the batch
  // reader does, and throws where it cannot.  Nothing is done for a
  // command without a block kernel.
  LineBlocks(const services::Invocation& inv, const services::Prepared& prepared,
             const Piece& piece,
             const std::function<void(std::string_view, services::Point&)>& read);

  // The values of line number line read ahead from exactly the text l
  // (the same characters at the same place), into p; false when there are
  // none.  Lines are asked for in increasing order.
  bool point_of(long line, std::string_view l, services::Point& p);

  // The rows of line number line from the block's results, emitted; false
  // when the block did not evaluate the point, or when point_of did not
  // give the line's values (the line was read again).
  bool rows_of(long line, services::Emitter& em);

 private:
  struct Entry {
    long line = 0;
    std::string_view text;
    bool done = false;
  };
  // The value of point option k of entry e, kept by block and option: the
  // columns a block kernel reads.
  services::Value& value(std::size_t e, std::size_t k) {
    const std::size_t b = e / services::kMaxBlockPoints, j = e % services::kMaxBlockPoints;
    return s_.values[(b * n_options_ + k) * services::kMaxBlockPoints + j];
  }
  void evaluate(std::size_t first, std::size_t count);

  // The arrays of the pieces of one thread, kept from piece to piece so
  // that their memory is not asked for again for every piece.
  struct Storage {
    std::vector<Entry> entries;
    std::vector<float> results;  // entry e, field f at e * all_fields_ + f
    std::vector<services::Value> values;
    std::vector<float> out;
    std::vector<float*> cols;
    std::vector<unsigned char> done;
    std::vector<services::Cell> row;
  };
  static Storage& storage();

  const services::Invocation& inv_;
  const services::Prepared& prepared_;
  std::size_t n_fields_ = 0;    // of the run (fields_of)
  std::size_t all_fields_ = 0;  // Command::fields
  std::size_t n_options_ = 0;
  std::vector<std::size_t> point_options_;
  Storage& s_;
  std::vector<Entry>& entries_;
  std::size_t cursor_ = 0;
  long matched_ = 0;  // the last line point_of gave the values of
};

}  // namespace kolve::cli
