// Low-precision analytic solar ephemeris and Greenwich mean sidereal time.
#pragma once

namespace kolve {

// sun: sidereal time and position of the sun for a universal time.
//   given     iyear  full year, 1901..2099 (the day count adds a leap day
//                    every fourth year, which matches the calendar only in
//                    that span)
//             iday   day of the year, 1 for 1 January
//             ihour, min, isec  universal time; only the total of days and
//                    seconds matters, so hour 24 of one day is hour 0 of the
//                    next
//   returned  gst    Greenwich mean sidereal time as an angle, rad, 0..2pi
//             slong  ecliptic longitude of the sun, rad, 0..2pi
//             srasn  right ascension of the sun, rad, 0..2pi
//             sdec   declination of the sun, rad (within about +-0.41)
//   status    for a year outside 1901..2099 nothing is computed and the four
//             outputs keep the values they had
//   notes     accuracy is about 0.01 degree over the valid span
//   blocks    none
//   threads   safe
void sun(int iyear, int iday, int ihour, int min, int isec, float& gst, float& slong,
         float& srasn, float& sdec);

}  // namespace kolve
