// kolve series: foF2, hmF2, B0 and B1 of a KOLVE coefficient set at a place.
#include <array>
#include <cmath>

#include "kolvemap/map_series.h"
#include "kolvemap/readkolvecof.h"
#include "cli/app.h"
#include "commands.h"
#include "model_year.h"
#include "units.h"
#include "mainfield/dip.h"

namespace kolve::cli {

namespace {
// Indexes into the options of kSeriesCommand; both lists must change together.
enum { o_lat, o_lon, o_hour, o_date, o_time, o_year, o_from, o_to, o_step, o_dir };

constexpr int kCoefficients = 1064;
// The maps are fixed at this height of the modified dip.
constexpr float kModipHeight = 300.0f;
// A longer series is surely a typing slip (and would take long to print).
constexpr long kMaxRows = 1000000;

// The four coefficient sets of the time of validity, read once on the main
// thread before any point and only read afterwards.
struct Sets {
  // The first index is isel: 0 to 3 for foF2, hmF2, B0 and B1, the order of the output columns.
  std::array<std::array<float, kCoefficients>, 4> ff{};
  float tov = 0.0f;   // time of validity, UT hours
  float year = 0.0f;  // decimal year of the modified dip
};
Sets g_sets;

bool leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Checks date and time, then fills g_sets, on which every evaluate call depends. Any failure
// throws, so no point is evaluated with a set that is only partly read.
void prepare(const Invocation& inv) {
  const Point& p = inv.base;
  if (!p.v[o_date].set) throw UsageError("kolve series needs --date YYYYMMDD");
  if (!p.v[o_time].set) throw UsageError("kolve series needs --time HHMM");
  const int date = p.v[o_date].i, hhmm = p.v[o_time].i;
  const int y = date / 10000, m = date / 100 % 100, d = date % 100;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before kDays is indexed with it, so the order of these conditions matters.
  // 20240229 splits into 2024, 2 and 29 and passes, since 28 + 1 days are allowed; 20230229 is
  // refused.
  if (date < 10000101 || date > 99991231 || m < 1 || m > 12 || d < 1 ||
      d > kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0))
    throw UsageError("--date: " + std::to_string(date) + " is not a date YYYYMMDD");
  const int hh = hhmm / 100, mm = hhmm % 100;
  if (hhmm < 0 || hh > 23 || mm > 59)
    throw UsageError("--time: " + std::to_string(hhmm) + " is not a time HHMM");
  // HHMM becomes hours with a fraction: 1430 gives 14 + 30/60 = 14.5.
  g_sets.tov = static_cast<float>(hh) + static_cast<float>(mm) / 60.0f;
  if (p.v[o_year].set) {
    g_sets.year = p.v[o_year].r;
  } else {
    // The decimal year of the time of validity: the year plus the elapsed
    // fraction of it.
    int doy = d;
    // Adds the full months before m to the day. For 1 March 2024 at 12:00, doy is 1 + 31 + 29 =
    // 61, elapsed is 60.5 days and the year becomes 2024 + 60.5/366, about 2024.165.
    for (int k = 1; k < m; ++k) doy += kDays[k - 1] + (k == 2 && leap(y) ? 1 : 0);
    const double elapsed = (doy - 1) + (hh + mm / 60.0) / 24.0;
    g_sets.year = static_cast<float>(y + elapsed / (leap(y) ? 366.0 : 365.0));
  }
  // The directory has to be set before the first file is read below.
  if (inv.flag[o_dir]) set_kolve_directory(inv.text_of(o_dir));
  for (int isel = 0; isel < 4; ++isel) {
    if (!readkolvecof(isel, date, hhmm, kCoefficients, g_sets.ff[static_cast<std::size_t>(isel)])) {
      // The name is cut at its trailing blanks so that the message shows a clean path.
      std::string name = kolve_file_name(isel, date, hhmm);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      const std::string dir = kolve_directory();
      throw FatalError("cannot open the KOLVE file " + (dir.empty() ? name : dir + "/" + name) +
                       " (give its directory with --dir)");
    }
  }
}

void emit_hour(float modip, float lat, float lon, float hour, Emitter& em) {
  const float tov = g_sets.tov;
  const auto& ff = g_sets.ff;
  em.row({Cell::real(hour), Cell::real(fout1(modip, lat, lon, hour, tov, ff[0])),
          Cell::real(fout1(modip, lat, lon, hour, tov, ff[1])),
          Cell::real(fout1(modip, lat, lon, hour, tov, ff[2])),
          Cell::real(fout1(modip, lat, lon, hour, tov, ff[3]))});
}

// In a batch, or with --hour, a point gives one row; otherwise it gives one row for each step of
// the range. The modified dip is found once per point, since it does not depend on the hour.
void evaluate(const Invocation& inv, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, o_lat);
  const float lon = real_of(inv, p, o_lon);
  check_latitude(lat, "latitude");
  use_field_model_year(g_sets.year, em);
  float dec = 0.0f, dip = 0.0f, dipl = 0.0f, modip = 0.0f;
  dip_of_current_set(lat, lon, kModipHeight, dec, dip, dipl, modip);
  if (inv.batch || p.v[o_hour].set) {
    const float hour = real_of(inv, p, o_hour);
    // The test is negated so that a NaN hour would warn too. With a time of validity of 14.5 the
    // hours from -9.5 to 38.5 pass silently; others warn but still get their row.
    if (!(hour >= g_sets.tov - 24.0f && hour <= g_sets.tov + 24.0f))
      em.warn("hour " + format_real(hour) +
              " is more than 24 hours from the time of validity: the map series is extrapolated");
    emit_hour(modip, lat, lon, hour, em);
    return;
  }
  const float from = real_of(inv, p, o_from), to = real_of(inv, p, o_to);
  const float step = real_of(inv, p, o_step);
  // Both tests are negated so that a NaN fails them.
  if (!(step > 0.0f)) throw PointError("--step must be positive");
  if (!(from <= to)) throw PointError("--from must not be after --to");
  // Bounds the output before the first row is written. The default range gives 29/0.25 = 116
  // steps, far below the limit.
  if (static_cast<double>(to - from) / step > kMaxRows)
    throw PointError("more than " + std::to_string(kMaxRows) + " hours from --from to --to");
  if (from < g_sets.tov - 24.0f || to > g_sets.tov + 24.0f)
    em.warn("hours more than 24 hours from the time of validity: the map series is extrapolated");
  // The hours are stepped by 32-bit addition, as in the KolveReader report,
  // so that the default range gives its 117 rows exactly.
  float hour = from;
  // from <= to holds here, so the first row is always due, and from equal to to gives exactly one.
  do {
    emit_hour(modip, lat, lon, hour, em);
    const float next = hour + step;
    // A step smaller than half the float spacing at hour is rounded away, and the loop would never
    // end. Near 16 the spacing is about 0.0000019, so a step of 0.0000005 leaves hour unchanged.
    // The row limit does not catch this when the range is short.
    if (!(next > hour)) throw PointError("--step is too small to advance the hour");
    hour = next;
  } while (hour <= to);
}
}  // namespace

// Only lat, lon and hour are point options. Date, time and directory hold for the whole run, which
// is why prepare can read the files once for all lines of a batch.
const Command kSeriesCommand = {
    "series",
    "foF2, hmF2, B0 and B1 from the KOLVE files of a time of validity",
    "Evaluates the four KOLVE coefficient files of a time of validity (foF2 in MHz, hmF2\n"
    "in km, B0 in km, B1) at a place, every --step hours from --from to --to (UT hours\n"
    "relative to 00:00 of the date; negative hours lie in the day before).  Values before\n"
    "the time of validity are backcasts, after it short-term forecasts.  The modified dip\n"
    "of the place is that of the main field at 300 km for --year.  In a batch each line\n"
    "is lat lon hour and gives one row (a trajectory point by point).",
    {
        {"lat", Kind::real, nullptr, "geographic latitude, degrees north, -90 to 90", true},
        {"lon", Kind::real, nullptr, "geographic longitude, degrees east", true},
        {"hour", Kind::real, nullptr, "one UT hour (relative to 00:00 of the date) instead of a range", true, true},
        {"date", Kind::integer, nullptr, "date of the time of validity", false, false, "YYYYMMDD"},
        {"time", Kind::integer, nullptr, "time of validity, UT", false, false, "HHMM"},
        {"year", Kind::real, nullptr, "decimal year of the field model for the modified dip (default: that of the date and time)", false, true},
        {"from", Kind::real, "-12", "first hour, UT hours relative to 00:00 of the date"},
        {"to", Kind::real, "17", "last hour"},
        {"step", Kind::real, "0.25", "hour step"},
        {"dir", Kind::text, nullptr, "directory of the KOLVE files (default: the working directory)", false, false, "DIR"},
    },
    {{"hour"}, {"foF2"}, {"hmF2"}, {"B0"}, {"B1"}},
    prepare,
    evaluate,
};

}  // namespace kolve::cli
