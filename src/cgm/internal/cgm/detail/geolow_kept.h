// geolow with the meridian part of its work kept between calls.
#pragma once

namespace kolve {

// geolow_kept: geolow, the same outputs bit for bit, for callers that convert
// many points on few meridians (or the same point again).
//   given, returned, status  as geolow
//   notes     The table along the meridian, its gap and bridge longitudes
//             and the field minima of the two gap edges do not depend on the
//             point's latitude; they are kept for the last 8 meridians of the
//             thread, each under the coefficient generation of the thread,
//             the year (iyr) and degree (nm) of the reference field, the
//             bits of rh and slor and the bits of the dipole axis of the
//             frame set-up, and are rebuilt whenever any of these differs.
//             Only the point's own field minimum, its conjugate point, the
//             bridge latitudes and the interpolation are computed on every
//             call.  Before looking the meridian up the frame set-up for the
//             year is made as geocor would make it at its first rotation.
//   blocks    as geolow
//   threads   the kept meridians are per thread
void geolow_kept(float slar, float slor, float rh, float& clar, float& clor, float& rbm,
                 float& slac, float& sloc);

}  // namespace kolve
