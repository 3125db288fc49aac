// kolve series: foF2, hmF2, B0 and B1 of KOLVE coefficient sets at a place.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kolvemap/kolve_sets.h"
#include "port/map_series.h"
#include "kolvemap/readkolvecof.h"
#include "base/quote.h"
#include "services/point_values.h"
#include "services/rows.h"
#include "commands.h"
#include "services/model_year.h"
#include "services/times.h"
#include "units.h"
#include "mainfield/model.h"
#include "base/calendar.h"

namespace kolve::services {

namespace {
enum { o_lat, o_lon, o_hour, o_date, o_time, o_year, o_from, o_to, o_step, o_dir };

constexpr int kCoefficients = 1064;
// The maps are fixed at this height of the modified dip.
constexpr float kModipHeight = 300.0f;
// A longer series is surely a typing slip (and would take long to print).
constexpr long kMaxRows = 1000000;

// The four coefficient sets of one time of validity.
struct Set {
  std::array<std::array<float, kCoefficients>, 4> ff{};
  int date = 0, hhmm = 0;  // the time of validity as in the file names
  long day = 0;            // its date, days from 1970-01-01
  double minute = 0.0;     // the time of validity, minutes from 1970-01-01 00:00
  float tov = 0.0f;        // time of validity, UT hours of its day
  float year = 0.0f;       // decimal year of the modified dip
  char label[17] = {};     // the time of validity as ISO text, "2016-05-23T12:00"
};

// The prepared context of a run: its sets, read once before any point and
// only read afterwards, in the order of their times of validity.  With
// --time one set; without it every set of the directory, and a row takes
// the latest one at or before its time.
struct Sets : Prepared {
  std::vector<Set> sets;
  bool many = false;
  long origin_day = 0;             // 00:00 of --date, the origin of the rows' hours
  std::vector<std::string> notes;  // sets of the directory left out
};

// The decimal year of a time of validity (the calendar's: the year plus the
// elapsed fraction of it), narrowed to the field model's float.
float decimal_year_of(int y, int m, int d, int hh, int mm) {
  return static_cast<float>(kolve::decimal_year(kolve::DateTime{y, m, d, hh, mm, 0}));
}

// Reads the four files of one time of validity into a new set.
void read_set(const Invocation& inv, Sets& run, int y, int m, int d, int hh, int mm, bool dir_given) {
  Set& s = run.sets.emplace_back();
  s.date = (y * 100 + m) * 100 + d;
  s.hhmm = hh * 100 + mm;
  s.day = days_from_civil(y, m, d);
  s.minute = static_cast<double>(s.day) * 1440.0 + hh * 60 + mm;
  s.tov = static_cast<float>(hh) + static_cast<float>(mm) / 60.0f;
  s.year = inv.base.v[o_year].set ? inv.base.v[o_year].r : decimal_year_of(y, m, d, hh, mm);
  std::snprintf(s.label, sizeof s.label, "%04d-%02d-%02dT%02d:%02d", y, m, d, hh, mm);
  for (int isel = 0; isel < 4; ++isel) {
    // A missing file is this service's fatal error below: its event is not needed.
    if (!readkolvecof(isel, s.date, s.hhmm, kCoefficients, s.ff[static_cast<std::size_t>(isel)],
                      nullptr)) {
      std::string name = kolve_file_name(isel, s.date, s.hhmm);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      const std::string dir = kolve_directory();
      throw FatalError("cannot open the KOLVE file " + (dir.empty() ? name : dir + "/" + name) +
                       (dir_given ? "" : " (give its directory with --dir)"));
    }
  }
}

// The complete sets of the directory, in time order, as calendar times;
// the incomplete ones (and names with a day the calendar lacks) are left
// out with a warning that the first row gives.
struct Tov {
  int y, m, d, hh, mm;
};
std::vector<Tov> list_times_of_validity(const std::string& dir, std::vector<std::string>& notes) {
  const KolveSetListing listing = list_kolve_sets(dir);  // InputError when dir cannot be read
  std::vector<Tov> found;
  for (const TimeOfValidity& t : listing.complete) {
    Tov v{t.date / 10000, t.date / 100 % 100, t.date % 100, t.hhmm / 100, t.hhmm % 100};
    if (v.d > kolve::days_in_month(v.y, v.m)) {
      notes.push_back("KOLVE set " + to_string(t) + " left out: no such day");
      continue;
    }
    found.push_back(v);
  }
  for (const IncompleteKolveSet& inc : listing.incomplete) {
    std::string codes;
    for (const std::string& c : inc.missing) codes += (codes.empty() ? "" : ", ") + c;
    notes.push_back("incomplete KOLVE set " + to_string(inc.tov) + " left out (no " + codes + " file)");
  }
  return found;
}

std::shared_ptr<const Prepared> prepare(const Invocation& inv) {
  const Point& p = inv.base;
  if (!inv.flag[o_date]) throw UsageError("kolve series needs --date YYYYMMDD (or YYYY-MM-DD)", o_date);
  int y = 0, m = 0, d = 0;
  if (!parse_date(inv.text_of(o_date), y, m, d))
    throw UsageError("--date: " + rec::quote_token(inv.text_of(o_date)) + " is not a date YYYYMMDD or YYYY-MM-DD", o_date);
  int hh = 0, mm = 0;
  if (inv.flag[o_time] && !parse_time_of_day(inv.text_of(o_time), hh, mm))
    throw UsageError("--time: " + rec::quote_token(inv.text_of(o_time)) + " is not a time HHMM or HH:MM", o_time);
  // The range of a single point's series: bad values are command-line
  // errors, found before any file is read.
  const float from = p.v[o_from].r, to = p.v[o_to].r, step = p.v[o_step].r;
  if (!(step > 0.0f)) throw UsageError("--step: " + format_real(step) + " hours is not positive", o_step);
  if (!(from <= to)) throw UsageError("--from must not be after --to", o_from);
  if (static_cast<double>(to - from) / step > kMaxRows)
    throw UsageError("more than " + std::to_string(kMaxRows) + " hours from --from to --to", o_from);

  auto run = std::make_shared<Sets>();
  run->origin_day = days_from_civil(y, m, d);
  const bool dir_given = inv.flag[o_dir];
  // The reader's directory is one setting of the process: a run sets it
  // (the working directory without --dir) and reads all its files under a
  // lock, so that runs prepared at the same time on other threads neither
  // see nor change it.  The points read no file.
  static std::mutex reading;
  const std::lock_guard<std::mutex> lock(reading);
  set_kolve_directory(dir_given ? inv.text_of(o_dir) : std::string());
  if (inv.flag[o_time]) {
    read_set(inv, *run, y, m, d, hh, mm, dir_given);
    return run;
  }
  run->many = true;
  const std::vector<Tov> tovs = list_times_of_validity(kolve_directory(), run->notes);
  if (tovs.empty())
    throw FatalError("no KOLVE files (KOLVE_foF2_COEFFS_YYYYMMDD_HHMM.ASC) in '" +
                     (kolve_directory().empty() ? std::string(".") : kolve_directory()) + "'" +
                     (dir_given ? "" : " (give their directory with --dir, or one time with --time)"));
  for (const Tov& t : tovs) read_set(inv, *run, t.y, t.m, t.d, t.hh, t.mm, dir_given);
  return run;
}

// The set of a row at hour (relative to 00:00 of --date): the only one, or
// the latest whose time of validity is at or before the row's time.
const Set& set_of(const Sets& run, float hour, bool in_range) {
  if (!run.many) return run.sets.front();
  const double t = static_cast<double>(run.origin_day) * 1440.0 + static_cast<double>(hour) * 60.0;
  const auto after = std::upper_bound(run.sets.begin(), run.sets.end(), t,
                                      [](double v, const Set& s) { return v < s.minute; });
  if (after == run.sets.begin())
    throw PointError("hour " + format_real(hour) + " is before the first time of validity, " +
                     run.sets.front().label + (in_range ? " (start the range later with --from)" : ""),
                     o_hour);
  return *(after - 1);
}

void emit_hour(const Invocation& inv, const Sets& run, float lat, float lon, float hour, bool in_range,
               Emitter& em) {
  for (const std::string& n : run.notes) em.warn(n);  // written once per run
  const Set& s = set_of(run, hour, in_range);
  // A point whose rows use several sets counts each kind of year warning
  // once.
  const float modip = field_model_of_year(inv, s.year, em.year_notes()).dip(lat, lon, kModipHeight).modip;
  // The maps count hours from 00:00 of their own day.
  const float ut = run.many ? hour + 24.0f * static_cast<float>(run.origin_day - s.day) : hour;
  if (run.many && !(ut >= s.tov - 24.0f && ut <= s.tov + 24.0f))
    em.warn(std::string("hours more than 24 hours after the time of validity ") + s.label +
            " (no later set): the map series is extrapolated");
  const auto& ff = s.ff;
  const float tov = s.tov;
  if (!run.many) {
    em.row({Cell::real(hour), Cell::real(fout1(modip, lat, lon, ut, tov, ff[0])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[1])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[2])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[3]))});
  } else {
    em.row({Cell::real(hour), Cell::real(fout1(modip, lat, lon, ut, tov, ff[0])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[1])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[2])),
            Cell::real(fout1(modip, lat, lon, ut, tov, ff[3])), Cell::text(s.label)});
  }
}

void evaluate(const Invocation& inv, const Prepared& prepared, const Point& p, Emitter& em) {
  const Sets& run = static_cast<const Sets&>(prepared);
  const float lat = real_of(inv, p, o_lat);
  const float lon = real_of(inv, p, o_lon);
  check_latitude(lat, "latitude");
  // One set: the hours are those of its maps (see emit_hour for many).
  const float tov = run.sets.front().tov;
  if (inv.batch || p.v[o_hour].set) {
    const float hour = real_of(inv, p, o_hour);
    if (!run.many && !(hour >= tov - 24.0f && hour <= tov + 24.0f))
      em.warn("hour " + format_real(hour) +
              " is more than 24 hours from the time of validity: the map series is extrapolated");
    emit_hour(inv, run, lat, lon, hour, false, em);
    return;
  }
  // from, to and step were checked with the command line.
  const float from = real_of(inv, p, o_from), to = real_of(inv, p, o_to);
  const float step = real_of(inv, p, o_step);
  if (!run.many && (from < tov - 24.0f || to > tov + 24.0f))
    em.warn("hours more than 24 hours from the time of validity: the map series is extrapolated");
  // The hours are stepped by 32-bit addition, as in the KolveReader report,
  // so that the default range gives its 117 rows exactly.
  float hour = from;
  do {
    emit_hour(inv, run, lat, lon, hour, true, em);
    const float next = hour + step;
    if (!(next > hour)) throw PointError("--step is too small to advance the hour", o_step);
    hour = next;
  } while (hour <= to);
}

const std::vector<Field> kOneSet = {
    {"hour", "hours", "UT hour relative to 00:00 of the date"},
    {"foF2", "MHz", "F2-layer critical frequency"},
    {"hmF2", "km", "F2-layer peak height"},
    {"B0", "km", "bottomside thickness parameter B0"},
    {"B1", "1", "bottomside shape parameter B1"},
};
const std::vector<Field> kManySets = {
    {"hour", "hours", "UT hour relative to 00:00 of the date"},
    {"foF2", "MHz", "F2-layer critical frequency"},
    {"hmF2", "km", "F2-layer peak height"},
    {"B0", "km", "bottomside thickness parameter B0"},
    {"B1", "1", "bottomside shape parameter B1"},
    {"tov", "", "time of validity of the set of the row", true},
};

const std::vector<Field>& fields_for(const Invocation& inv) {
  return inv.flag[o_time] ? kOneSet : kManySets;
}
}  // namespace

const Command kSeriesCommand = {
    "series",
    "foF2, hmF2, B0 and B1 from the KOLVE files of a time of validity",
    "Evaluates the four KOLVE coefficient files of a time of validity (foF2 in MHz, hmF2\n"
    "in km, B0 in km, B1) at a place, every --step hours from --from to --to (UT hours\n"
    "relative to 00:00 of --date; negative hours lie in the day before).  Values before\n"
    "the time of validity are backcasts, after it short-term forecasts.  The modified dip\n"
    "of the place is that of the main field of --model at 300 km for --year (KolveReader's\n"
    "figures with --model legacy).  In a batch each line is lat lon hour and gives one\n"
    "row (a trajectory point by point).\n"
    "Without --time every set in --dir is used (a set: the four files of one time of\n"
    "validity, KOLVE_foF2_COEFFS_YYYYMMDD_HHMM.ASC and its hmF2, B0in, B1in companions):\n"
    "each row takes the set whose time of validity is the latest at or before the row's\n"
    "time, named in a last column tov (YYYY-MM-DDTHH:MM, UT); a row before the first set\n"
    "is an error.  The default --year is then that of each set's time of validity.",
    {
        {"lat", Kind::real, nullptr, "geographic latitude, degrees north, -90 to 90", true},
        {"lon", Kind::real, nullptr, "geographic longitude, degrees east, any finite value (beyond +-1000 first reduced to 0..360)", true, false, nullptr, true},
        {"hour", Kind::real, nullptr, "one UT hour (relative to 00:00 of the date) instead of a range", true, true},
        {"date", Kind::text, nullptr, "date of the time of validity (without --time: the date the hours count from), YYYYMMDD or YYYY-MM-DD", false, false, "DATE"},
        {"time", Kind::text, nullptr, "time of validity, UT, HHMM or HH:MM (default: every set in --dir)", false, false, "TIME"},
        {"year", Kind::year, nullptr, "decimal year or UTC date of the field model for the modified dip (default: that of the date and time)", false, true},
        {"from", Kind::real, "-12", "first hour, UT hours relative to 00:00 of the date"},
        {"to", Kind::real, "17", "last hour"},
        {"step", Kind::real, "0.25", "hour step (> 0)"},
        {"dir", Kind::text, nullptr, "directory of the KOLVE files (default: the working directory)", false, false, "DIR"},
        {"model", Kind::text, "igrf14", kFieldModelHelp, false, false, "SET"},
    },
    kOneSet,
    prepare,
    evaluate,
    fields_for,
    true,
};

}  // namespace kolve::services
