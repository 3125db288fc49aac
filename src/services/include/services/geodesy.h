// Geodetic and geocentric places on the ellipsoid of a coefficient
// generation (generation_ellipsoid, records/generation.h), for the services
// that take geodetic places from their users but trace field lines from a
// geocentric position: the CGM conversions, whose routines take a
// geocentric latitude and a height above the 6371.2 km sphere.
//
// Every conversion works in 64 bits from the geometry of the ellipsoid (the
// foot point of a geodetic place is (N cos lat, N (b/a)^2 sin lat) in the
// meridian plane, N = a^2 / sqrt(a^2 cos^2 lat + b^2 sin^2 lat) the radius
// of curvature in the prime vertical, and the place lies its height along
// the normal (cos lat, sin lat)), and rounds each result once to 32 bits.
#pragma once

#include "base/generation.h"

namespace kolve::services {

// The radius of the sphere the CGM routines measure heights from, km.
inline constexpr double kCgmEarthRadius = 6371.2;

// A place as the CGM trace takes it: geocentric latitude (degrees north)
// and height above the 6371.2 km sphere (km).
struct SpherePlace {
  float lat = 0.0f;
  float height = 0.0f;
};

// A place as a GPS receiver gives it: geodetic latitude (degrees north)
// and height above the ellipsoid (km).
struct GeodeticPlace {
  float lat = 0.0f;
  float height = 0.0f;
};

// geodetic_to_sphere: the geocentric latitude and sphere height of a
// geodetic place.
//   given     g       the generation, whose ellipsoid is used
//             lat     geodetic latitude, degrees, -90 to 90
//             height  height above the ellipsoid, km
//   returned  the same point as geocentric latitude (degrees; +-90 at the
//             poles) and height above the 6371.2 km sphere (km)
//   threads   safe
SpherePlace geodetic_to_sphere(Generation g, float lat, float height);

// sphere_to_geodetic: the geodetic latitude and height of a point given by
// its geocentric latitude and sphere height (the inverse of
// geodetic_to_sphere; iterated in 64 bits to convergence).
//   given     g       the generation, whose ellipsoid is used
//             lat     geocentric latitude, degrees, -90 to 90
//             height  height above the 6371.2 km sphere, km, more than
//                     -6000 (the iteration holds away from the centre)
//   returned  geodetic latitude (degrees) and height above the ellipsoid
//             (km); NaN for NaN input
//   threads   safe
GeodeticPlace sphere_to_geodetic(Generation g, float lat, float height);

// sphere_to_geodetic_latitude: sphere_to_geodetic(g, lat, height).lat, the
// same bits, without the work of the height.
//   threads   safe
float sphere_to_geodetic_latitude(Generation g, float lat, float height);

// sphere_height_of: the sphere height of the point at geocentric latitude
// lat whose height above the ellipsoid is height: the radius at which a
// trace that ends at that geocentric latitude meets the given geodetic
// height.
//   given     g       the generation
//             lat     geocentric latitude, degrees, -90 to 90
//             height  height above the ellipsoid, km
//   returned  height above the 6371.2 km sphere, km
//   threads   safe
float sphere_height_of(Generation g, float lat, float height);

}  // namespace kolve::services
