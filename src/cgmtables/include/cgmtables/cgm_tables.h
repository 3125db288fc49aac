// Fast CGM coordinates: the coordinates-only results of the exact field-line
// trace (CgmModel::coordinates) tabulated on a latitude-longitude grid at a
// set of heights, and interpolated at any point.
//
// Two tables per generation, year and grid:
//   forward  on geocentric latitude and longitude: the CGM position of the
//            point (unit vector, and u = cos^2 of the CGM latitude) and the
//            geocentric position of its conjugate point (unit vector);
//   inverse  on CGM latitude and longitude: the geocentric position (unit
//            vector) that the CGM position maps to.
// The inverse also gives the conjugate points of both directions: the
// conjugate of a point is, on the trace's own path, the CGM position of
// opposite latitude traced down, so it is read from the inverse table at
// (-cgm_lat, cgm_lon) in the inverse direction.
//
// Interpolation: Catmull-Rom cubic in latitude and in longitude on each
// height, then Lagrange cubic in height.  Cartesian components are smooth
// functions on the sphere, so the stencil simply wraps across the longitude
// seam and, across a pole, reads the node of latitude reflected about the
// pole on the opposite meridian (longitude + 180): no special case at the
// seam or the poles.  Near the CGM equator the CGM latitude behaves as the
// square root of the distance from the edge of the band where the trace has
// no answer; u = cos^2(cgm_lat) = rh / L stays smooth there, so at CGM
// latitudes below 45 degrees the latitude is taken from u, above from the
// unit vector.  The stencil sums and the arc tangents of the angles run
// in 32-bit floats; where their rounding could tip a point over one of the
// limits below (the roughness check's latitude, the margin of the L cut)
// they run in double, so that the points answered and those traced are
// those of the double sum.
//
// Trust: a node is good when the exact path answered it by the plain trace
// (not the low-latitude bridge, no fill).  A point is answered from the
// plain table only when every node of its 4 x 4 x 4 stencil is good and on
// the same dipole hemisphere, its L is not within 0.05 of the 16 Earth
// radii where L becomes a fill, and, below 15 degrees of CGM latitude, its
// cell's cubic and linear interpolation agree within 0.02 degree.  Heights
// are interpolated on one side of the 375 km switch of the traces' step
// degree at a time.  Nodes where the inverse gives fills (the folded
// mapping near the CGM equator) are fill nodes: a stencil of fill nodes
// only gives fills.
//
// The band near the magnetic equator: per meridian of the grid and height
// (a column) the tables keep the exact path's low-latitude meridian table
// (whole degrees 30 N to 30 S), the reach of its two passes, the summit
// and conjugate point of each entry's own line and the latitude of the
// field minimum of each entry's line near the gap.  A point where the
// plain trace fails at every node around, in columns that share the gap's
// edges and bridge form, is interpolated on the bridge's own formula;
// elsewhere one plain trace at the point decides: the plain path where it
// succeeds (the conjugate from the inverse table where it can tell), else
// the interpolation, else the exact bridge's formula on a meridian table
// from the columns with the entries where a pass ends traced at the point,
// the edge lines' minima and the own line from the columns (the exact
// searches where the ramps' form is in doubt).  Heights outside the
// table's, fills handed in and the rest are traced exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geolow.h"
#include "base/onebased.h"

namespace kolve::cgmtables {

// TableGrid: the nodes of a table.
//   lat_step  latitude spacing, degrees; 180 / lat_step a whole number
//   lon_step  longitude spacing, degrees; 360 / lon_step an even whole
//             number (the pole reflection needs the opposite meridian)
//   heights   heights above the 6371.2 km sphere, km, strictly increasing,
//             at least one; the table answers for heights[0] to
//             heights.back(), cubic in height with four or more, among the
//             nodes on the point's side of the 374.78 km switch of the
//             traces' step degree when that side has enough of them
struct TableGrid {
  double lat_step = 1.0;
  double lon_step = 1.0;
  std::vector<float> heights;

  // The grid of the program's tables: 1 degree, -50 to 1050 km every 100 km
  // (every geodetic height 0 to 1000 km and every geocentric one), and 374.7
  // and 374.9 km, on both sides of the traces' step-degree switch.
  static TableGrid standard();
  bool operator==(const TableGrid&) const = default;
};

// Progress of a build: pieces of work done, pieces in all (a piece is a
// row of nodes of one table at one height, or one meridian of the band at
// one height).  Called on one build thread, never on two at once.
using BuildProgress = std::function<void(std::size_t done, std::size_t total)>;

// Where an answer of CgmTables::coordinates came from: interpolated in the
// tables (in the band near the magnetic equator with a few traces at the
// point); the exact path's low-latitude bridge with its meridian tables
// from the tables, a few traces and its own field-minimum searches at the
// point, or near the 16 Earth radii cut of L the point's own plain trace
// (its CGM position and both L the exact path's) with the conjugate's place
// from the tables (table_traced); traced exactly where the tables cannot
// tell, or outside their heights; fills, untraced, for a point on the
// bridge whose exact answer the tables show to be one the caller drops
// (Needs).
enum class Source { table, exact_untrusted, exact_height, table_traced, dropped };

// Needs: what a caller of CgmTables::coordinates keeps of the answers.
//   mirror_tolerance  negative: everything (the default).  0 or more,
//                     degrees: the caller keeps a forward point's CGM
//                     coordinates only where its conjugate's CGM latitude
//                     is the opposite of its own within this tolerance
//                     and both have an L below 60 degrees of CGM latitude
//                     (the rule of the services for dependable
//                     coordinates).  The low-latitude bridge rarely gives
//                     such a pair (about 2 % of the points on it), and it
//                     costs several field-line traces per point, so a
//                     point whose plain trace fails and whose answer, by
//                     the tables, surely has no L or a pair farther from
//                     a mirror than the tolerance is answered with fills
//                     at once (Source::dropped; the place of the point
//                     kept).  Rarely (some 0.014 % of points uniform over
//                     the sphere) a point the caller would keep is
//                     dropped so.
struct Needs {
  float mirror_tolerance = -1.0f;
};

// CgmTables: the forward and inverse tables of one model (generation and
// calendar year) on one grid.
//   threads   immutable after build or load; coordinates is const and safe
//             from many threads at once
class CgmTables {
 public:
  // build: both tables from the exact trace of model, on `threads` threads
  // of its own (1 or more; the calling thread waits).  Warnings of the
  // trace at the nodes are dropped (the build threads' unit 7 points at a
  // discarding stream).
  //   given     model, grid (checked: std::invalid_argument for a bad grid)
  //             threads   number of threads, at least 1
  //             progress  called now and then with pieces done, or empty
  //   returned  the tables
  //   cost      about 0.3 ms of one core per node and table, and the band's
  //             columns: the standard grid (65160 nodes, 14 heights) about
  //             5.5 min of CPU, 66 to 72 s on 5 threads
  static CgmTables build(const CgmModel& model, const TableGrid& grid, int threads,
                         const BuildProgress& progress = {});

  Generation generation() const { return generation_; }
  int year() const { return year_; }
  const TableGrid& grid() const { return grid_; }

  // coordinates: a drop-in for model.coordinates(icor, hi, dat, low): the
  // same inputs, the same layout and fills of dat; the coordinates of a
  // point answered from the table are interpolated (within about 0.01
  // degree of arc of the exact ones), its L computed from the
  // interpolated CGM latitude by the trace's own formula.  Points the table
  // cannot answer are traced exactly by model (which must be the model of
  // the same generation and year: std::invalid_argument otherwise), with
  // low as the trace's low-latitude cache.
  //   given     model, icor, hi (km), dat, low   as CgmModel::coordinates
  //             needs  what the caller keeps (Needs); by default all
  //   returned  dat as CgmModel::coordinates; the result's source
  //             (table_traced: the band's exact bridge on meridian tables
  //             from the tables, a few traces, the exact bits wherever the
  //             two entries around the point are traced or bridged; or a
  //             point whose L is near the cut: one plain trace, the exact
  //             bits but for the conjugate's place)
  //   status    a point answered from the table writes no message-unit-7
  //             warning (the exact path writes its own)
  Source coordinates(const CgmModel& model, int icor, float hi, Array2<float, 11, 4>& dat,
                     LowLatitudeCache* low = nullptr, const Needs& needs = {}) const;

  // The content as bytes (the cache file's payload) and back.  from_bytes
  // checks the sizes and values it reads (std::runtime_error on anything
  // that does not fit); the caller checks the checksum first.  bytes is
  // only read during the call.
  std::string to_bytes() const;
  static CgmTables from_bytes(std::string_view bytes);

  // Node kinds: kGood, kGoodSouth the plain trace in either dipole
  // hemisphere, kBridge where the plain trace fails and the exact path takes
  // its low-latitude bridge, kFill an inverse node that gives fills, kOther
  // anything else.
  enum : std::uint8_t { kOther = 0, kGood = 1, kGoodSouth = 2, kFill = 3, kBridge = 4 };

  // Numbers of the grid.
  int nlat() const { return nlat_; }
  int nlon() const { return nlon_; }

  CgmTables();
  ~CgmTables();
  CgmTables(CgmTables&&) noexcept;
  CgmTables& operator=(CgmTables&&) noexcept;

  struct Data;

 private:
  Generation generation_ = Generation::igrf14;
  int year_ = 0;
  TableGrid grid_;
  int nlat_ = 0;
  int nlon_ = 0;
  std::unique_ptr<Data> data_;
};

}  // namespace kolve::cgmtables
