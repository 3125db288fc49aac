#include "sun/sun.h"

#include <cmath>

#include "sun/detail/sun_unchecked.h"

namespace kolve {

namespace {

// Degrees in a radian, 32-bit (exactly 57.295780181884765625).
constexpr float kRad = 57.29578f;
constexpr float kTwoPi = 6.28318548f;  // 2 pi rounded to 32 bits
constexpr float kPi = 3.14159274f;

// The 64-bit constants of the mean longitude, sidereal time and mean anomaly
// are 32-bit floats widened to 64 bits; these are their exact values.
constexpr double kVl0 = 279.696685791015625;       // mean longitude at the epoch, deg
constexpr double kVlRate = 0.98564732074737548828125;  // deg per day
constexpr double kGst0 = 279.69097900390625;       // sidereal angle at the epoch, deg
constexpr double kG0 = 358.475830078125;           // mean anomaly at the epoch, deg
constexpr double kGRate = 0.985600292682647705078125;  // deg per day

static_assert(static_cast<double>(static_cast<float>(kVl0)) == kVl0);
static_assert(static_cast<double>(static_cast<float>(kVlRate)) == kVlRate);
static_assert(static_cast<double>(static_cast<float>(kGst0)) == kGst0);
static_assert(static_cast<double>(static_cast<float>(kG0)) == kG0);
static_assert(static_cast<double>(static_cast<float>(kGRate)) == kGRate);
static_assert(static_cast<double>(kRad) == 57.295780181884765625);

}  // namespace

namespace detail {

void sun_unchecked(int iyear, int iday, int ihour, int min, int isec, float& gst,
                   float& slong, float& srasn, float& sdec) {
  // Fraction of the day, and days since 12:00 UT on 31 December 1899.
  const double fday = static_cast<double>(ihour * 3600 + min * 60 + isec) / 86400.0;
  const double dj =
      static_cast<double>(365 * (iyear - 1900) + (iyear - 1901) / 4 + iday) - 0.5 + fday;
  // Julian centuries since that epoch.
  const float t = static_cast<float>(dj / 36525.0);
  // Mean longitude of the sun, degrees.
  const float vl = static_cast<float>(std::fmod(kVl0 + kVlRate * dj, 360.0));
  const double rad = static_cast<double>(kRad);
  const float gsto =
      static_cast<float>(std::fmod(kGst0 + kVlRate * dj + 360.0 * fday + 180.0, 360.0) / rad);
  // Mean anomaly, radians.
  const float g = static_cast<float>(std::fmod(kG0 + kGRate * dj, 360.0) / rad);
  // Ecliptic longitude: mean longitude plus the equation of centre.
  float sl = (vl + (1.91946f - 0.004789f * t) * std::sin(g) + 0.020094f * std::sin(g + g)) / kRad;
  if (sl > kTwoPi) sl = sl - kTwoPi;
  if (sl < 0.0f) sl = sl + kTwoPi;
  // Obliquity of the ecliptic, radians.
  const float obliq = (23.45229f - 0.0130125f * t) / kRad;
  const float sob = std::sin(obliq);
  // Longitude corrected for aberration.
  const float slp = sl - 9.924e-5f;
  const float sin1 = sob * std::sin(slp);
  const float cos1 = std::sqrt(1.0f - sin1 * sin1);
  const float sc = sin1 / cos1;
  gst = gsto;
  slong = sl;
  sdec = std::atan(sc);
  srasn = kPi - std::atan2((std::cos(obliq) / sob) * sc, -(std::cos(slp) / cos1));
}

}  // namespace detail

void sun(int iyear, int iday, int ihour, int min, int isec, float& gst, float& slong,
         float& srasn, float& sdec) {
  if (iyear < 1901 || iyear > 2099) return;
  detail::sun_unchecked(iyear, iday, ihour, min, isec, gst, slong, srasn, sdec);
}

}  // namespace kolve
