// The solar ephemeris without its year check, for the frame set-up.
#pragma once

namespace kolve {

namespace detail {
// sun_unchecked: the same ephemeris without the year check.
//   notes     the day count is also right for 1900 (a common year, and the
//             truncated leap-day count (1900-1901)/4 is 0), which is the one
//             year outside 1901..2099 for which the frame set-up needs the
//             sun
//   blocks    none
//   threads   safe
void sun_unchecked(int iyear, int iday, int ihour, int min, int isec, float& gst,
                   float& slong, float& srasn, float& sdec);
}  // namespace detail

}  // namespace kolve
