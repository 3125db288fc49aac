"""The annual change of the field through the package: keys, units of a grid,
and the field columns unchanged by asking for the rates."""
import numpy as np
from numpy.testing import assert_array_equal

import kolve

RATES = ["north_rate", "east_rate", "down_rate", "total_rate", "horizontal_rate", "dec_rate", "inc_rate"]


def test_rates_come_beside_the_unchanged_field():
    lat, lon = np.float32([40.015, 51.5, -33.9]), np.float32([-105.27, -0.13, 151.2])
    plain = kolve.field(lat, lon, 0, 2026.98)
    both = kolve.field(lat, lon, 0, 2026.98, rates=True)
    assert list(both) == list(plain) + RATES
    for k in plain:
        assert_array_equal(both[k], plain[k])
    for k in RATES:
        assert both[k].dtype == np.float32
        assert np.all(np.isfinite(both[k]))


def test_grid_of_rates_has_units():
    ds = kolve.grid("field", lat=np.arange(-60.0, 61.0, 30.0), lon=np.arange(0.0, 360.0, 90.0),
                    height=0, year=2026.5, rates=True)
    assert ds["dec_rate"].attrs["units"] == "degrees/year"
    assert ds["total_rate"].attrs["units"] == "nT/year"
    assert ds["dec_rate"].dims == ("lat", "lon")
