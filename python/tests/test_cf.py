"""Grids as CF expects them: standard names of the coordinates, units in
UDUNITS spelling, the conventions and history of the Dataset, and a netCDF
file that gives the grid back."""
import numpy as np
import pytest
import xarray as xr

import kolve

LAT = np.arange(-60.0, 61.0, 30.0)
LON = np.arange(0.0, 360.0, 90.0)


@pytest.mark.parametrize("name,options,height_name", [
    ("field", {"height": [0.0, 300.0], "year": np.array(["2026-01-01", "2026-07-01"], dtype="datetime64[s]"),
               "rates": True}, "height_above_reference_ellipsoid"),
    ("dip", {"height": 300.0, "year": 2016.6}, None),
    ("cgm", {"height": [0.0, 400.0], "year": 2020, "coordinates_only": True, "geocentric": True}, "height"),
    ("lshell", {"height": [100.0, 500.0], "year": 2010.5}, "height_above_reference_ellipsoid"),
])
def test_grid_is_cf_and_survives_a_netcdf_file(tmp_path, name, options, height_name):
    ds = kolve.grid(name, lat=LAT, lon=LON, threads=1, **options)
    assert ds.attrs["Conventions"] == "CF-1.8"
    assert "kolve.grid" in ds.attrs["history"] and kolve.__version__ in ds.attrs["history"]
    assert ds.lat.attrs["standard_name"] == "latitude" and ds.lat.attrs["units"] == "degrees_north"
    assert ds.lon.attrs["standard_name"] == "longitude" and ds.lon.attrs["units"] == "degrees_east"
    if height_name:
        assert ds.height.attrs["standard_name"] == height_name and ds.height.attrs["units"] == "km"
    if "time" in ds.dims:
        assert ds.time.attrs["standard_name"] == "time"
    for v in ds.data_vars.values():
        assert v.attrs["units"] != "Earth radii"  # UDUNITS spelling
    path = tmp_path / f"{name}.nc"
    ds.to_netcdf(path, engine="scipy")
    back = xr.open_dataset(path, engine="scipy").load()
    xr.testing.assert_identical(back, ds)
    for k in ds.data_vars:
        assert back[k].dtype == ds[k].dtype, k
