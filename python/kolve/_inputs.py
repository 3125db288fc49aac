"""The values a caller gives, as the core takes them: numbers as float64,
dates as instants (microseconds since 1970-01-01 UTC), each with the mask
of a masked array.  Nothing is coerced across kinds: a date is a value only
of a year argument, and booleans, complex numbers and time spans are no
values at all."""
import datetime

import numpy as np

from ._errors import KolveValueError

# The years the services' calendar takes.  Dates are checked against them
# in their own unit, before the conversion to microseconds, which would
# wrap a date some 292,000 years away onto another date.
FIRST_YEAR, LAST_YEAR = 1, 9999
_FIRST = np.datetime64(f"{FIRST_YEAR:04d}-01-01", "D")
_END = np.datetime64(f"{LAST_YEAR + 1:05d}-01-01", "D")
# Units whose whole range lies within the years above (nanoseconds reach
# 1678 to 2262): their values need no check and convert exactly by division.
_FINE_UNITS = ("ns", "ps", "fs", "as")
NOT_A_DATE = "a text that is not a date YYYY-MM-DD[Thh:mm[:ss]]"


class Dates:
    """Instants for a year argument (int64 microseconds since 1970-01-01
    UTC) and the points where they lie outside the calendar's years."""

    def __init__(self, us, outside, text):
        self.us = us
        self.outside = outside  # bool array of us.shape, or None
        self.text = text        # the dates as given, for the messages
        self.shape = us.shape
        self.nat = None         # bool array: NaT (only where NaT is allowed)


def is_date(x):
    return isinstance(x, (datetime.date, np.datetime64))


def _datetime64_of(x):
    """One date object as a numpy.datetime64: naive dates and times are UTC,
    aware ones are converted to UTC (pandas.Timestamp keeps its nanoseconds)."""
    if isinstance(x, np.datetime64):
        return x
    if hasattr(x, "to_datetime64"):  # pandas.Timestamp and pandas.NaT
        if getattr(x, "tzinfo", None) is not None:
            x = x.tz_convert("UTC").tz_localize(None)
        return x.to_datetime64()
    if isinstance(x, datetime.datetime):
        if x.tzinfo is not None and x.utcoffset() is not None:
            offset = x.utcoffset()
            x = x.replace(tzinfo=None)
            # Shifting a time at the calendar's ends to UTC can leave it; the
            # day is then outside the years the services take.
            try:
                x = x - offset
            except OverflowError:
                return np.datetime64("10000-01-01" if offset < datetime.timedelta(0) else "0000-12-31", "D")
        return np.datetime64(x, "us")
    return np.datetime64(x, "D")  # a datetime.date


def _pandas_aware(value):
    """The instants of a time-zone-aware pandas Series, Index or array as
    naive UTC datetime64, else None."""
    dtype = getattr(value, "dtype", None)
    if dtype is None or getattr(dtype, "tz", None) is None or not type(value).__module__.startswith("pandas"):
        return None
    import pandas as pd
    index = pd.DatetimeIndex(value).tz_convert("UTC").tz_localize(None)
    return np.asarray(index.to_numpy()).reshape(np.shape(value))


def _objects(name, command, a, nat_ok=False):
    """An array of Python objects: all dates (Dates), or all numbers
    (float64); a mixture, booleans or complex numbers are refused."""
    flat = a.reshape(-1)
    dates = [is_date(x) for x in flat]  # pandas.NaT is a datetime
    if flat.size and all(dates):
        # Each date in its own unit, so that none is wrapped by a common one.
        parts = [dates_of(name, np.array([_datetime64_of(x)]), command, nat_ok) for x in flat]
        us = np.array([p.us[0] for p in parts], dtype=np.int64).reshape(a.shape)
        outside = np.array([p.outside is not None for p in parts]).reshape(a.shape)
        text = np.array([str(p.text[0]) for p in parts], dtype=object).reshape(a.shape)
        dates = Dates(us, outside if outside.any() else None, text)
        dates.nat = np.array([bool(p.nat[0]) for p in parts]).reshape(a.shape)
        return dates
    if any(dates):
        raise TypeError(f"kolve.{command}: {name}: mixes dates with other values")
    for x in flat:
        if isinstance(x, (bool, np.bool_)):
            raise TypeError(f"kolve.{command}: {name}: booleans are not numbers")
        if isinstance(x, (complex, np.complexfloating)):
            raise TypeError(f"kolve.{command}: {name}: complex values are not real numbers")
    try:
        return a.astype(np.float64)
    except (TypeError, ValueError):
        raise KolveValueError(command, name, None, "values of dtype object are not numbers") from None


def array_of(name, value, command, nat_ok=False):
    """value as (values, mask): an array of numbers or of datetime64 as given
    (Dates for a sequence of date objects), and the mask of a masked array
    (None otherwise)."""
    mask = None
    if np.ma.isMaskedArray(value):
        mask = np.ma.getmaskarray(value)
        value = np.ma.getdata(value)
    aware = _pandas_aware(value)
    if aware is not None:
        return aware, mask
    if is_date(value):
        value = _datetime64_of(value)
    a = np.asarray(value)
    if a.dtype == object:
        a = _objects(name, command, a, nat_ok)
        if isinstance(a, Dates):
            return a, mask
    kind = a.dtype.kind
    if kind == "b":
        raise TypeError(f"kolve.{command}: {name}: booleans are not numbers (give 0 or 1 if that is meant)")
    if kind == "c":
        raise TypeError(f"kolve.{command}: {name}: complex values are not real numbers")
    if kind == "m":
        raise TypeError(f"kolve.{command}: {name}: a time span ({a.dtype}) is not a number")
    return a, mask


def dates_of(name, a, command, nat_ok=False):
    """The Dates of a datetime64 array of any unit.  NaT is refused unless
    nat_ok (then its instants are 0 and Dates.nat marks them)."""
    nat = np.isnat(a)
    if nat.any() and not nat_ok:
        raise KolveValueError(command, name, None, "a date is NaT")
    unit, _ = np.datetime_data(a.dtype)
    outside = None
    if unit not in _FINE_UNITS and unit != "generic":
        raw = a.view(np.int64)
        lo = _FIRST.astype(a.dtype).view(np.int64)
        hi = _END.astype(a.dtype).view(np.int64)
        outside = ((raw < lo) | (raw >= hi)) & ~nat
        if not outside.any():
            outside = None
    bad = nat if outside is None else nat | outside
    safe = np.where(bad, np.datetime64(0, "us"), a) if bad.any() else a
    dates = Dates(np.asarray(safe).astype("datetime64[us]").view(np.int64), outside, a)
    dates.nat = nat
    return dates


def check_dates(command, name, dates, shape, keep):
    """Raises the error of the first point (of the broadcast shape, among the
    points evaluated) whose date lies outside the calendar's years."""
    if dates.outside is None:
        return
    bad = np.broadcast_to(dates.outside, shape).reshape(-1)
    if keep is not None:
        bad = bad & keep
    if not bad.any():
        return
    first = int(np.argmax(bad))
    where = tuple(int(i) for i in np.unravel_index(first, shape)) if shape else ()
    given = np.broadcast_to(dates.text, shape).reshape(-1)[first]
    raise KolveValueError(command, name, where,
                          f"the date {given} is outside the years {FIRST_YEAR} to {LAST_YEAR}")


def instants_of_texts(name, a, command):
    """An array of date texts (str or bytes) as numpy.datetime64[us], read by
    the program's own date grammar (the services' reader, to the
    microsecond); a text that is not a date is a KolveValueError with the
    reader's reason."""
    from . import _core
    try:
        texts = [t.decode("utf-8", "replace") if isinstance(t, bytes) else str(t) for t in a.reshape(-1)]
        return _core.instants(texts).reshape(a.shape).astype("datetime64[us]")
    except ValueError as e:
        raise KolveValueError(command, name, None, str(e)) from None


def instants(name, value, command):
    """Any date value (numpy.datetime64 of any unit, datetime, date,
    pandas.Timestamp, time-zone-aware pandas values, ISO texts) as (int64
    microseconds since 1970-01-01 UTC, NaT mask); a date outside the
    calendar's years is a KolveValueError."""
    a, _ = array_of(name, value, command, nat_ok=True)
    if not isinstance(a, Dates):
        if a.dtype.kind in "US":
            a = instants_of_texts(name, a, command)
        if not np.issubdtype(a.dtype, np.datetime64):
            raise TypeError(f"kolve.{command}: {name}: takes dates, not values of dtype {a.dtype}")
        a = dates_of(name, a, command, nat_ok=True)
    check_dates(command, name, a, a.shape, None)
    return a.us, a.nat


def day_of(command, name, value):
    """A date object given for an option that takes a day (YYYY-MM-DD): its
    day in UTC; a time of day other than midnight is refused rather than
    dropped (the time has an option of its own)."""
    d = _datetime64_of(value)
    if np.isnat(d):
        raise KolveValueError(command, name, None, "a date is NaT")
    day = d.astype("datetime64[D]")
    if day != d:
        raise KolveValueError(command, name, None,
                              f"{value} is not a day: the time of day is an option of its own (time=)")
    return np.datetime_as_string(day, unit="D")
