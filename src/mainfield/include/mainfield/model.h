// The main field of one coefficient generation at one decimal year, as an
// immutable value.
//
// A FieldModel is built once from the coefficient files of a directory (the
// reading and combination of feldcof: the two files of the year,
// interpolated between five-year epochs or extrapolated with the secular
// variation, scaled for the synthesis) and is never changed afterwards.
// Every method is const and works on its own stack (or on a work object the
// caller passes), so one model serves any number of threads at once, and no
// value it gives depends on what was evaluated before.
//
// Bit for bit, its methods give what the legacy entry points give right
// after initize(); feldcof(year, dimo) for the same generation and
// directory: field() is feldg, dip() is dip_of_current_set (igrf_dip without
// the preparation), dip_angles() is dip_angles, lshell() is
// lshell_of_current_set (igrf_sub without the preparation).
//
// FieldModelCache keeps the models of (generation, directory, year) for a
// caller that evaluates points of many years, so that each is read once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mainfield/lshell_step.h"
#include "base/generation.h"

namespace kolve {

namespace detail {
class CoefficientFileMemo;
}

struct PreparedField;  // the prepared state (internal: mainfield/detail/state.h)

// Field components at a point, Gauss: toward geodetic north, east and down
// (along the inward ellipsoid normal), and the field strength.
struct FieldComponents {
  float north = 0.0f;
  float east = 0.0f;
  float down = 0.0f;
  float total = 0.0f;
};

// The angles of igrf_dip, degrees: declination (positive east, an arc sine:
// -90 to 90), dip (inclination, positive downward), dip latitude
// atan(tan(dip) / 2) and modified dip latitude atan(dip / sqrt(cos(lat)))
// with the dip in radians.
struct DipAngles {
  float dec = 0.0f;
  float dip = 0.0f;
  float dipl = 0.0f;
  float modip = 0.0f;
};

// The L value of igrf_sub: L (Earth radii), the trace status icode (1 to 4,
// see mainfield/lshell.h), the dip latitude (degrees) and the field
// strength at the point (Gauss).
struct LShellValue {
  float l = 0.0f;
  int icode = 0;
  float dipl = 0.0f;
  float babs = 0.0f;
};

// The annual change of the field at a point: the time derivative of the
// model as it is evaluated, whose coefficients are linear in time on each
// interval (between two epochs; after the last epoch, with the secular
// variation).  north, east, down: the synthesis of the coefficients' rates
// (Gauss per year, the frame of FieldComponents); total and horizontal
// (Gauss per year), dec and inc (degrees per year) from the components and
// their rates by the chain rule.  dec is NaN where the horizontal field is
// below kVanishingHorizontal, where the declination and its change have no
// meaning.
struct FieldChange {
  float north = 0.0f;
  float east = 0.0f;
  float down = 0.0f;
  float total = 0.0f;
  float horizontal = 0.0f;
  float dec = 0.0f;
  float inc = 0.0f;
};

// The horizontal field (Gauss) below which the declination's rate is
// undefined: 1 nT, a few tens of metres from a dip pole.
inline constexpr float kVanishingHorizontal = 1.0e-5f;

// A work object for lshell() with a step other than kShellDefaultStep: the
// trace array, grown to the largest step size used (up to 6 MB for
// kShellMinStep).  One per thread; a caller that traces many lines with a
// fine step keeps one and saves an allocation per line.  Not thread safe.
struct LShellWork {
  std::vector<float> trace;
};

// The forms of the block synthesis (FieldModel::field_block): one point per
// vector lane, 16 lanes with AVX-512, 8 with AVX2, or the points one after
// the other.  Every form gives the bits of field() for every point.
// automatic picks the form of chosen_simd_form (base/simd_form.h): the one
// the environment variable KOLVE_SIMD names (scalar, avx2, avx512; one the
// processor lacks gives the widest below it), otherwise the widest form
// the processor offers.
enum class SynthesisForm { automatic, scalar, avx2, avx512 };

// synthesis_form_available: whether the processor (and the system) runs a
// form; scalar and automatic always.  The look-up is made once.
//   threads   safe
bool synthesis_form_available(SynthesisForm form) noexcept;

// The form that automatic stands for on this processor (and under
// KOLVE_SIMD, read once at the first call).
//   threads   safe
SynthesisForm automatic_synthesis_form() noexcept;

class FieldModel {
 public:
  // create: reads the two coefficient files of a year and prepares the set.
  //   given     gen        the generation (base/generation.h), whose
  //                        file table (field_model_table) is read
  //             directory  where the files are: "" the working directory,
  //                        otherwise a name is opened as directory + "/" +
  //                        name
  //             year       decimal year, chosen and combined as feldcof
  //                        does (legacy: any year; igrf14: 1900 to 2035)
  //   returned  the model, shared and immutable
  //   status    throws InputError naming the file, the record and the cause
  //             when a file is missing, unreadable, ends within its list,
  //             holds a degree outside 1..13, or the combined set has a
  //             degree below 2 (feldcof's cases and messages);
  //             YearOutOfRange for a year the generation does not cover
  //             (igrf14 before 1900.0, after 2035.0, NaN).  Nothing is
  //             printed and no event is reported: extrapolated() tells what
  //             feldcof's field_model_year_extrapolated event would have.
  //   threads   safe (reads the files; touches no shared state)
  static std::shared_ptr<const FieldModel> create(Generation gen, std::string directory,
                                                  float year);

  Generation generation() const noexcept { return generation_; }
  // The year asked for, as given (the bits of the key of a cache).
  float year() const noexcept { return year_; }
  const std::string& directory() const noexcept { return directory_; }
  // Degree of the combined set (2 to 13).
  int degree() const noexcept { return degree_; }
  // Dipole moment, Gauss (feldcof's dimo, computed in 64 bits).
  float dipole_moment() const noexcept { return dimo_; }
  // Whether the year lies after the secular-variation span of a checked
  // generation (igrf14 after 2030.0): the field is extrapolated beyond the
  // coefficients, the case in which feldcof reports
  // field_model_year_extrapolated.  Always false for legacy, which
  // extrapolates any year without a word.
  bool extrapolated() const noexcept { return extrapolated_; }

  // field: the field at a geodetic point (feldg).
  //   given     lat     geodetic latitude, degrees, north positive
  //             lon     longitude, degrees east (any value)
  //             height  height above the reference ellipsoid, km
  //   returned  the components and strength, Gauss; NaN for non-finite
  //             input as feldg
  //   threads   safe
  FieldComponents field(float lat, float lon, float height) const;

  // field_block: field() at many points at once, several in vector lanes.
  //   given     lat, lon, height  the points (degrees north, degrees east,
  //                               km above the ellipsoid), one per index
  //             form              the form to run (SynthesisForm); automatic
  //                               the widest available
  //   returned  north, east, down, total: field() of point i at index i,
  //             the same bits (NaN for non-finite input as field())
  //   status    throws std::invalid_argument when the spans differ in size
  //             or the form is not available on this processor
  //   threads   safe (the outputs belong to the caller)
  void field_block(std::span<const float> lat, std::span<const float> lon,
                   std::span<const float> height, std::span<float> north,
                   std::span<float> east, std::span<float> down, std::span<float> total,
                   SynthesisForm form = SynthesisForm::automatic) const;

  // dip: the angles of igrf_dip at a geodetic point (arguments as field).
  //   returned  dec is NaN where the horizontal field vanishes
  //   threads   safe
  DipAngles dip(float lat, float lon, float height) const;

  // dip_angles: the angles of dip() from components that field() gave at
  // latitude lat (degrees), so that a caller who needs both evaluates the
  // field once.  dip_angles(lat, field(lat, lon, h)) == dip(lat, lon, h).
  //   threads   safe
  DipAngles dip_angles(float lat, const FieldComponents& b) const;

  // lshell: L of the field line through a geodetic point (igrf_sub's
  // evaluation, with this model's dipole moment).
  //   given     lat, lon, height  as field
  //             step  integration step of the tracer (mainfield/lshell_step.h):
  //                   kShellDefaultStep, the fixed step of shellg (its trace
  //                   array on the stack), or a finer one down to
  //                   kShellMinStep (its array in work, or in a temporary
  //                   one when work is null)
  //   returned  L, icode, dip latitude and field strength as igrf_sub
  //   status    icode as shellg (L NaN with icode 4, +infinity when the
  //             trace array ran out); throws std::invalid_argument for a
  //             step outside kShellMinStep..kShellMaxStep
  //   threads   safe (work, when given, belongs to the calling thread)
  LShellValue lshell(float lat, float lon, float height, float step = kShellDefaultStep,
                     LShellWork* work = nullptr) const;

  // change: the annual change of the field at a geodetic point (arguments
  // as field), from the field and the synthesis of the coefficients' rates
  // at the point, 32-bit arithmetic throughout.
  //   given     b  (second form) the field at the same point, as field()
  //               gives it, so that a caller who has it saves a synthesis
  //   returned  the rates (FieldChange); at an epoch the rate of the
  //             interval that starts there; NaN for non-finite input
  //   notes     the rates of the derived quantities: with H^2 = N^2 + E^2,
  //             F^2 = H^2 + Z^2: dH = (N dN + E dE) / H,
  //             dF = (N dN + E dE + Z dZ) / F, dD = (N dE - E dN) / H^2,
  //             dI = (H dZ - Z dH) / F^2 (radians per year, then degrees by
  //             the same 32-bit factor as the angles)
  //   threads   safe
  FieldChange change(float lat, float lon, float height) const;
  FieldChange change(float lat, float lon, float height, const FieldComponents& b) const;

  // The prepared state, bit for bit what initize + feldcof leave in the
  // legacy blocks (for the compatibility layer and the tests).
  const PreparedField& prepared() const noexcept { return *set_; }

  ~FieldModel();
  FieldModel(const FieldModel&) = delete;
  FieldModel& operator=(const FieldModel&) = delete;

 private:
  friend class FieldModelCache;
  FieldModel(Generation gen, std::string directory, float year,
             detail::CoefficientFileMemo* files = nullptr);

  Generation generation_;
  std::string directory_;
  std::unique_ptr<const PreparedField> set_;
  // The time derivative of the set, scaled as set_->model (Gauss per year).
  std::unique_ptr<const struct model> rates_;
  float year_ = 0.0f;
  int degree_ = 0;
  float dimo_ = 0.0f;
  bool extrapolated_ = false;
};

// FieldModelCache: the models of (generation, directory, year), each built
// once and then shared.
//
// A caller-owned value (no global): a program makes one for a run and hands
// it to its threads.  Years are keyed by their bits (two floats with the
// same bits give the same model; -0.0 and 0.0 are different keys).
// Directories are keyed by their text, as given (a relative name means the
// directory it names at the time of the first build: clear() after a change
// of working directory or of the files).
//
// Thread safe: find, get and clear may be called from any number of threads.
// A lookup of a model already held takes no lock and writes nothing shared
// (a walk of a short list of immutable entries: the buckets grow with the
// models held, so a run of a million distinct years looks each up as fast
// as a run of one), so threads that look up a model per point do not
// contend; only the insertion of a new model takes a mutex.  A model is
// built outside the lock, so a slow file read does not hold up other
// threads (two threads that meet a new key at once may both build it; the
// first stored is kept, and the two are equal).  Entries are freed only
// with the cache: a reference from find stays valid until the cache is
// destroyed, clear() included.  The coefficient files are read once per
// cache (each successful read kept for the models of other years); clear()
// forgets them too.
class FieldModelCache {
 public:
  FieldModelCache();
  ~FieldModelCache();
  FieldModelCache(const FieldModelCache&) = delete;
  FieldModelCache& operator=(const FieldModelCache&) = delete;

  // find: the model of (gen, directory, year), built on first use.
  //   returned  a reference valid as long as the cache exists
  //   status    throws what FieldModel::create throws (nothing is stored
  //             then; the next call tries again)
  const FieldModel& find(Generation gen, std::string_view directory, float year);

  // get: the same model as a shared pointer, for a caller that keeps it
  // beyond the cache (each call costs an atomic reference count).
  std::shared_ptr<const FieldModel> get(Generation gen, std::string_view directory, float year);

  // clear: the models held so far are no longer found (the next lookup of a
  // key builds it again); references and pointers handed out stay valid.
  void clear();

  // The number of models that lookups find.
  std::size_t size() const;

 private:
  struct Entry;
  // The buckets of the lookups: a power of two of list heads.  When the
  // models held outnumber the buckets twice, the entries are linked again
  // (as copies) into a table four times as large, published at once; a
  // lookup that still walks the old table finds what it held then, and one
  // that misses there looks again under the lock.
  struct Table {
    std::size_t buckets;
    std::unique_ptr<std::atomic<const Entry*>[]> heads;
    explicit Table(std::size_t n);
  };
  static constexpr std::size_t kFirstBuckets = 64;
  static const Entry* lookup(const Table& t, Generation gen, std::string_view directory,
                             std::uint32_t year_bits);
  const Entry& find_entry(Generation gen, std::string_view directory, float year);
  void link(Table& t, std::unique_ptr<Entry> e);  // under the lock

  std::atomic<const Table*> table_;
  mutable std::mutex mutex_;                     // taken by insertions and clear
  std::vector<std::unique_ptr<Table>> tables_;   // every table ever made
  std::vector<std::unique_ptr<Entry>> entries_;  // every entry ever made
  std::size_t live_ = 0;                         // entries reachable from table_
  // The coefficient files read for the models, each parsed once.
  std::unique_ptr<detail::CoefficientFileMemo> files_;
};

}  // namespace kolve
