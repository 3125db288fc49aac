// The frame set-up (dipole axis and solar frames) and the rotations, on an
// explicit set-up.
#include "frames/dipole_frame.h"

#include <cmath>

#include "frames/detail/angles.h"
#include "refield/detail/igrf11_tables.h"
#include "refield/detail/igrf14_tables.h"
#include "frames/spherical.h"
#include "sun/detail/sun_unchecked.h"
#include "sun/sun.h"

namespace kolve {

namespace {

constexpr float kHoursPerRadian = 3.81971860f;  // 12/pi rounded to 32 bits

// The degree-1 coefficients of epoch e (0 for 1900, 22 for 2010) in the
// positive form the interpolation works with: -g(1,0), -g(1,1), h(1,1).
float minus_g10(int e) { return -igrf11_g[static_cast<std::size_t>(e)][1]; }
float minus_g11(int e) { return -igrf11_g[static_cast<std::size_t>(e)][2]; }
float plus_h11(int e) { return igrf11_h[static_cast<std::size_t>(e)][2]; }

void pole_from_coefficients(float g10, float g11, float h11, FrameSetup& c);

// Direction of the centred dipole for year iy and day iday.
void dipole_part(int iy, int iday, FrameSetup& c) {
  float g10, g11, h11;
  if (iy < 2010) {
    const int e = (iy - igrf11_first_epoch) / igrf11_epoch_step;
    const int epoch = igrf11_first_epoch + igrf11_epoch_step * e;
    float f2;
    if (epoch == 1975) {
      // This epoch's weight is formed in 64 bits.
      f2 = static_cast<float>(((static_cast<double>(iday) / 365.0 + static_cast<double>(iy)) -
                               static_cast<double>(epoch)) /
                              5.0);
    } else {
      f2 = ((static_cast<float>(iday) / 365.0f + static_cast<float>(iy)) -
            static_cast<float>(epoch)) /
           5.0f;
    }
    const float f1 = 1.0f - f2;
    g10 = f1 * minus_g10(e) + f2 * minus_g10(e + 1);
    g11 = -f1 * minus_g11(e) - f2 * minus_g11(e + 1);
    h11 = f1 * plus_h11(e) + f2 * plus_h11(e + 1);
  } else {
    // Beyond the last epoch: linear secular variation, nT per year.
    const int e = igrf11_epochs - 1;
    const float dt = (static_cast<float>(iday) / 365.0f + static_cast<float>(iy)) - 2010.0f;
    g10 = minus_g10(e) - igrf11_dg[1] * dt;
    g11 = igrf11_dg[2] * dt - minus_g11(e);
    h11 = plus_h11(e) + igrf11_dh[2] * dt;
  }
  pole_from_coefficients(g10, g11, h11, c);
}

// The same for the 14th generation: epochs 1900..2025, and from 2025 the
// 2025-30 secular variation.  Every epoch's weight is formed in 32 bits.
void dipole_part_igrf14(int iy, int iday, FrameSetup& c) {
  constexpr int last_epoch =
      igrf14_first_epoch + igrf14_epoch_step * (igrf14_epochs - 1);
  auto mg10 = [](int e) { return -igrf14_g[static_cast<std::size_t>(e)][1]; };
  auto mg11 = [](int e) { return -igrf14_g[static_cast<std::size_t>(e)][2]; };
  auto ph11 = [](int e) { return igrf14_h[static_cast<std::size_t>(e)][2]; };
  float g10, g11, h11;
  if (iy < last_epoch) {
    const int e = (iy - igrf14_first_epoch) / igrf14_epoch_step;
    const int epoch = igrf14_first_epoch + igrf14_epoch_step * e;
    const float f2 = ((static_cast<float>(iday) / 365.0f + static_cast<float>(iy)) -
                      static_cast<float>(epoch)) /
                     5.0f;
    const float f1 = 1.0f - f2;
    g10 = f1 * mg10(e) + f2 * mg10(e + 1);
    g11 = -f1 * mg11(e) - f2 * mg11(e + 1);
    h11 = f1 * ph11(e) + f2 * ph11(e + 1);
  } else {
    const int e = igrf14_epochs - 1;
    const float dt = (static_cast<float>(iday) / 365.0f + static_cast<float>(iy)) -
                     static_cast<float>(last_epoch);
    g10 = mg10(e) - igrf14_dg[1] * dt;
    g11 = igrf14_dg[2] * dt - mg11(e);
    h11 = ph11(e) + igrf14_dh[2] * dt;
  }
  pole_from_coefficients(g10, g11, h11, c);
}

// The pole of the dipole lies opposite the field direction (g10 < 0):
// colatitude from g10 against the horizontal part, longitude from g11, h11.
void pole_from_coefficients(float g10, float g11, float h11, FrameSetup& c) {
  const float sq = g11 * g11 + h11 * h11;
  const float sqq = std::sqrt(sq);
  const float sqr = std::sqrt(g10 * g10 + sq);
  c.sl0 = -h11 / sqq;
  c.cl0 = -g11 / sqq;
  c.st0 = sqq / sqr;
  c.ct0 = g10 / sqr;
  c.stcl = c.st0 * c.cl0;
  c.stsl = c.st0 * c.sl0;
  c.ctsl = c.ct0 * c.sl0;
  c.ctcl = c.ct0 * c.cl0;
}

}  // namespace

int frame_year(Generation g, int iyr) {
  int iy = iyr;
  if (g == Generation::legacy) {
    if (iy < 1900) iy = 1900;
    if (iy > 2015) iy = 2015;
  } else {
    const GenerationLimits& lim = generation_limits(g);
    if (iy < lim.reference_first) iy = lim.reference_first;
    if (iy > lim.reference_end) iy = lim.reference_end;
  }
  return iy;
}

void set_up_dipole(Generation g, int iy, int iday, FrameSetup& s) {
  s.iy = iy;
  if (g == Generation::legacy)
    dipole_part(iy, iday, s);
  else
    dipole_part_igrf14(iy, iday, s);
}

void set_up_solar(int iday, int ihour, int min, int isec, FrameSetup& c) {
  const int iy = c.iy;
  float gst = 0.0f, slong = 0.0f, srasn = 0.0f, sdec = 0.0f;
  if (iy == 1900) {
    detail::sun_unchecked(iy, iday, ihour, min, isec, gst, slong, srasn, sdec);
  } else {
    sun(iy, iday, ihour, min, isec, gst, slong, srasn, sdec);
  }

  // Unit vector toward the sun in GEI, and the sidereal rotation.
  const float s1 = std::cos(sdec) * std::cos(srasn);
  const float s2 = std::cos(sdec) * std::sin(srasn);
  const float s3 = std::sin(sdec);
  const float cgst = std::cos(gst);
  const float sgst = std::sin(gst);

  // Dipole axis in GEI.
  const float dip1 = c.stcl * cgst - c.stsl * sgst;
  const float dip2 = c.stcl * sgst + c.stsl * cgst;
  const float dip3 = c.ct0;

  // GSM y axis: dipole x sun, normalised.
  float y1 = dip2 * s3 - dip3 * s2;
  float y2 = dip3 * s1 - dip1 * s3;
  float y3 = dip1 * s2 - dip2 * s1;
  const float y = std::sqrt(y1 * y1 + y2 * y2 + y3 * y3);
  y1 = y1 / y;
  y2 = y2 / y;
  y3 = y3 / y;

  // GSM z axis: sun x y.
  const float z1 = s2 * y3 - s3 * y2;
  const float z2 = s3 * y1 - s1 * y3;
  const float z3 = s1 * y2 - s2 * y1;

  // Obliquity of the ecliptic for the instant, from a 32-bit day count.
  const float dj = static_cast<float>(365 * (iy - 1900) + (iy - 1901) / 4 + iday) - 0.5f +
                   static_cast<float>(ihour * 3600 + min * 60 + isec) / 86400.0f;
  const float t = dj / 36525.0f;
  const float obliq = (23.45229f - 0.0130125f * t) / kFramesRadToDeg;

  // Ecliptic pole and the ecliptic y axis (pole x sun) in GEI.
  const float dz1 = 0.0f;
  const float dz2 = -std::sin(obliq);
  const float dz3 = std::cos(obliq);
  const float dy1 = dz2 * s3 - dz3 * s2;
  const float dy2 = dz3 * s1 - dz1 * s3;
  const float dy3 = dz1 * s2 - dz2 * s1;

  // Angle between GSM and the solar-ecliptic frame about their common x axis.
  c.chi = y1 * dy1 + y2 * dy2 + y3 * dy3;
  c.shi = y1 * dz1 + y2 * dz2 + y3 * dz3;
  c.hi = std::asin(c.shi);

  // Dipole tilt: the dipole axis's component toward the sun.
  c.sps = dip1 * s1 + dip2 * s2 + dip3 * s3;
  c.cps = std::sqrt(1.0f - c.sps * c.sps);
  c.psi = std::asin(c.sps);

  // MAG x and y axes in GEI.
  const float exmagx = c.ct0 * (c.cl0 * cgst - c.sl0 * sgst);
  const float exmagy = c.ct0 * (c.cl0 * sgst + c.sl0 * cgst);
  const float exmagz = -c.st0;
  const float eymagx = -(c.sl0 * cgst + c.cl0 * sgst);
  const float eymagy = -(c.sl0 * sgst - c.cl0 * cgst);

  // Rotation angle from MAG to SM about the dipole axis, and the magnetic
  // local time of the MAG zero meridian.
  c.cfi = y1 * eymagx + y2 * eymagy;
  c.sfi = y1 * exmagx + y2 * exmagy + y3 * exmagz;
  c.xmut = (std::atan2(c.sfi, c.cfi) + kFramesPi) * kHoursPerRadian;

  // GEO to GSM: each GSM axis turned from GEI to GEO by the sidereal angle.
  c.a11 = s1 * cgst + s2 * sgst;
  c.a12 = s2 * cgst - s1 * sgst;
  c.a13 = s3;
  c.a21 = y1 * cgst + y2 * sgst;
  c.a22 = y2 * cgst - y1 * sgst;
  c.a23 = y3;
  c.a31 = z1 * cgst + z2 * sgst;
  c.a32 = z2 * cgst - z1 * sgst;
  c.a33 = z3;
}

void geomag(const FrameSetup& c, float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag,
            float& zmag, int j) {
  if (j >= 0) {
    const float xg = xgeo, yg = ygeo, zg = zgeo;
    xmag = xg * c.ctcl + yg * c.ctsl - zg * c.st0;
    ymag = yg * c.cl0 - xg * c.sl0;
    zmag = xg * c.stcl + yg * c.stsl + zg * c.ct0;
  } else {
    const float xm = xmag, ym = ymag, zm = zmag;
    xgeo = xm * c.ctcl - ym * c.sl0 + zm * c.stcl;
    ygeo = xm * c.ctsl + ym * c.cl0 + zm * c.stsl;
    zgeo = zm * c.ct0 - xm * c.st0;
  }
}

void magsm(const FrameSetup& c, float& xmag, float& ymag, float& zmag, float& xsm, float& ysm, float& zsm, int j) {
  if (j >= 0) {
    const float xm = xmag, ym = ymag, zm = zmag;
    xsm = xm * c.cfi - ym * c.sfi;
    ysm = xm * c.sfi + ym * c.cfi;
    zsm = zm;
  } else {
    const float xs = xsm, ys = ysm, zs = zsm;
    xmag = xs * c.cfi + ys * c.sfi;
    ymag = ys * c.cfi - xs * c.sfi;
    zmag = zs;
  }
}

void smgsm(const FrameSetup& c, float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm, float& zgsm, int j) {
  if (j >= 0) {
    const float xs = xsm, ys = ysm, zs = zsm;
    xgsm = xs * c.cps + zs * c.sps;
    ygsm = ys;
    zgsm = zs * c.cps - xs * c.sps;
  } else {
    const float xg = xgsm, yg = ygsm, zg = zgsm;
    xsm = xg * c.cps - zg * c.sps;
    ysm = yg;
    zsm = xg * c.sps + zg * c.cps;
  }
}

void geodip(const FrameSetup& s, float umr, float& sla, float& slo, float& dla, float& dlo, int j) {
  float r = 1.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float xm = 0.0f, ym = 0.0f, zm = 0.0f;
  float rm = 0.0f, th = 0.0f, pf = 0.0f;
  if (j <= 0) {
    float col = (90.0f - sla) * umr;
    float rlo = slo * umr;
    sphcar(r, col, rlo, x, y, z, 1);
    geomag(s, x, y, z, xm, ym, zm, 1);
    sphcar(rm, th, pf, xm, ym, zm, -1);
    dlo = pf / umr;
    dla = 90.0f - th / umr;
  } else {
    float col = (90.0f - dla) * umr;
    float rlo = dlo * umr;
    sphcar(r, col, rlo, xm, ym, zm, 1);
    geomag(s, x, y, z, xm, ym, zm, -1);
    sphcar(rm, th, pf, x, y, z, -1);
    slo = pf / umr;
    sla = 90.0f - th / umr;
  }
}

DipoleFrame::DipoleFrame(Generation g, int year, int day)
    : gen_(g), year_(year), day_(day), solar_(false) {
  set_up_dipole(g, frame_year(g, year), day, setup_);
}

DipoleFrame::DipoleFrame(Generation g, int year, int day, int hour, int minute, int second)
    : DipoleFrame(g, year, day) {
  set_up_solar(day, hour, minute, second, setup_);
  solar_ = true;
}

}  // namespace kolve
