"""Units and long names of the outputs, for the attributes of gridded
results (fields not listed get their name as long name and no unit)."""

FIELDS = {
    "series": {
        "hour": ("hours", "UT hour relative to 00:00 of the date"),
        "foF2": ("MHz", "F2-layer critical frequency"),
        "hmF2": ("km", "F2-layer peak height"),
        "B0": ("km", "bottomside thickness parameter B0"),
        "B1": ("1", "bottomside shape parameter B1"),
    },
    "dip": {
        "dec": ("degrees", "magnetic declination (positive east)"),
        "dip": ("degrees", "magnetic inclination (positive downward)"),
        "dipl": ("degrees", "dip latitude"),
        "modip": ("degrees", "modified dip latitude"),
    },
    "field": {
        "north": ("nT", "northward component of the main field"),
        "east": ("nT", "eastward component of the main field"),
        "down": ("nT", "downward component of the main field"),
        "total": ("nT", "total intensity of the main field"),
        "horizontal": ("nT", "horizontal intensity of the main field"),
        "dec": ("degrees", "magnetic declination (positive east)"),
        "inc": ("degrees", "magnetic inclination (positive downward)"),
    },
    "lshell": {
        "L": ("Earth radii", "McIlwain L"),
        "icode": ("1", "field-line trace status"),
        "dipl": ("degrees", "dip latitude"),
        "babs": ("nT", "total intensity of the main field"),
    },
    "cgm": {
        "lat": ("degrees_north", "geocentric latitude"),
        "lon": ("degrees_east", "geocentric longitude"),
        "cgm_lat": ("degrees", "corrected geomagnetic latitude"),
        "cgm_lon": ("degrees", "corrected geomagnetic longitude"),
        "L": ("Earth radii", "apex distance of the field line"),
        "H": ("nT", "horizontal intensity of the reference field"),
        "D": ("degrees", "declination of the reference field"),
        "Z": ("nT", "downward intensity of the reference field"),
        "overlap": ("degrees", "overlap angle"),
        "azimuth": ("degrees", "azimuth angle"),
        "mlt_midnight_ut": ("hours", "universal time of magnetic local midnight"),
        "pole_lat": ("degrees_north", "latitude of the CGM pole of the hemisphere"),
        "pole_lon": ("degrees_east", "longitude of the CGM pole of the hemisphere"),
    },
    "refield": {
        "br": ("nT", "radial component of the reference field"),
        "bt": ("nT", "colatitude component of the reference field"),
        "bf": ("nT", "eastward component of the reference field"),
    },
    "sun": {
        "gst": ("radians", "Greenwich mean sidereal time"),
        "slong": ("radians", "ecliptic longitude of the sun"),
        "srasn": ("radians", "right ascension of the sun"),
        "sdec": ("radians", "declination of the sun"),
    },
    "dipole": {
        "pole_colat": ("degrees", "colatitude of the northern dipole pole"),
        "pole_lon": ("degrees_east", "longitude of the northern dipole pole"),
    },
    "geodip": {
        "lat": ("degrees_north", "latitude in the output frame"),
        "lon": ("degrees_east", "longitude in the output frame"),
    },
}

# The coefficient set behind each subcommand when it has no model option.
MODELS = {
    "series": "DGRF/IGRF coefficient files (modified dip); KOLVE coefficient files",
    "dip": "DGRF/IGRF coefficient files",
    "field": "DGRF/IGRF coefficient files",
    "lshell": "DGRF/IGRF coefficient files",
    "cgm": "built-in IGRF-11",
    "refield": "built-in IGRF-11",
    "dipole": "built-in IGRF-11 (degree 1)",
    "geodip": "built-in IGRF-11 (degree 1)",
    "sun": "analytic solar ephemeris",
}

COORDINATES = {
    "lat": ("degrees_north", "latitude"),
    "lon": ("degrees_east", "longitude"),
    "height": ("km", "height"),
    "year": ("years", "decimal year"),
    "hour": ("hours", "UT hour relative to 00:00 of the date"),
}


def attributes(command, field):
    units, long_name = FIELDS.get(command, {}).get(field, ("", field))
    return {"units": units, "long_name": long_name}
