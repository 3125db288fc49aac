#!/usr/bin/env python3
"""Writes python/kolve/_services.py: one ``def`` per subcommand of the kolve
program, with its signature, type hints and numpydoc docstring made from the
program's registry of options and output fields (the one the compiled core
hands over), and the Examples written here by hand.

Run it with the built core after an option or a field changes:

    PYTHONPATH=build/python python3 tools/generate/make_python_functions.py

The test suite checks that the committed file is what this writes."""
import keyword
import pathlib
import sys
import textwrap

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "python" / "kolve" / "_services.py"

# Examples per subcommand: the calls and the numbers they print (float32
# printed as numpy prints it).  Checked by hand: the field at 50 N 10 E is
# some 49,200 nT dipping 66 degrees with a declination of 4 degrees east
# (central Europe, 2026); the dipole pole of 2010 lies at 80.0 N 72.2 W;
# the sun's declination on 7 August is 16.2 degrees (0.283 rad).
EXAMPLES = {
    "series": """\
>>> r = kolve.series(-11.95, 283.13, 1.5, date="2016-05-23", time="1200",
...                  dir=kolve.data_dir())
>>> r["foF2"], r["hmF2"]
(7.272629, 278.1926)""",
    "dip": """\
>>> kolve.dip(50.1, 10.2, 300, 2016.6)["modip"]
54.935947
>>> kolve.dip([0.0, 50.1], 10.2, 300, 2016.6)["dip"]
array([-27.110125,  65.3799  ], dtype=float32)""",
    "field": """\
>>> r = kolve.field(50, 10, 0, 2026.5)
>>> r["north"], r["east"], r["down"], r["total"]
(20065.281, 1431.444, 44923.605, 49221.89)
>>> r["dec"], r["inc"]
(4.08053, 65.877716)
>>> kolve.field(50, 10, 0, 2026.5, rates=True)["dec_rate"]
0.13399585""",
    "lshell": """\
>>> r = kolve.lshell(50, 10, 300, 2016.6)
>>> r["L"], r["icode"], r["babs"]
(2.1904767, 2, 42571.92)""",
    "cgm": """\
>>> r = kolve.cgm(60, 20, 300, 2010)
>>> r.rows
('point', 'conjugate', 'footprint', 'conjugate_footprint')
>>> r["cgm_lat"]
array([ 56.439243, -56.439243,  57.274452, -57.274452], dtype=float32)""",
    "refield": """\
>>> r = kolve.refield(2010, 10, 1.0, 45.0, 10.0)
>>> r["br"], r["bt"], r["bf"]
(-41347.996, -22437.93, 662.8547)""",
    "sun": """\
>>> r = kolve.sun(2016, 220, 12.5)
>>> r["gst"], r["sdec"]
(2.5125692, 0.28289104)""",
    "dipole": """\
>>> r = kolve.dipole(2010)
>>> r["pole_colat"], r["pole_lon"]
(9.983977, -72.210594)""",
    "geodip": """\
>>> r = kolve.geodip(10.0, 20.0, 1990)
>>> r["lat"], r["lon"]
(9.606812, 93.008705)""",
}


def python_name(option_name):
    # As kolve._api.python_name (this runs before the package is importable
    # from the source tree).
    name = option_name.replace("-", "_")
    return name + "_" if keyword.iskeyword(name) else name


def default_of(opt):
    """The default as source text, or None for a required argument."""
    if opt["kind"] == "flag":
        return "False"
    d = opt["default"]
    if d is None:
        if opt["point"] and not opt["optional"]:
            return None
        if not opt["point"] and opt["kind"] in ("real", "integer") and not opt["optional"]:
            return None
        return "None"
    if opt["kind"] == "real":
        return repr(float(d))
    if opt["kind"] == "integer":
        return repr(int(d))
    return repr(d)


def hint_of(opt, default):
    if opt["point"]:
        return "Optional[ArrayLike]" if default == "None" else "ArrayLike"
    hint = {"real": "float", "integer": "int", "flag": "bool", "year": "Union[float, str, DateLike]",
            "text": "str"}[opt["kind"]]
    if opt["kind"] == "text" and opt["metavar"] in ("DIR", "FILE"):
        hint = "Union[str, os.PathLike]"
    return f"Optional[{hint}]" if default == "None" else hint


DOC_KIND = {"real": "float or array_like", "integer": "int or array_like", "flag": "bool", "text": "str",
            "year": "float, date or array_like"}


# What a year argument takes as a date (kolve._inputs reads them).
DATES = ["    A date is a numpy.datetime64 of any unit, a datetime.datetime, datetime.date,",
         "    pandas.Timestamp or pandas values (time-zone-aware ones converted to UTC, naive",
         "    ones taken as UTC) or an ISO text, years 1 to 9999."]


def parameters(cmd):
    """(source of the parameter, docstring lines) of each parameter, in the
    order of the signature: the point options positional in the batch order,
    then the other options keyword-only."""
    points, keywords = [], []
    seen_default = False
    for opt in cmd["options"]:
        default = default_of(opt)
        if opt["point"]:
            if default is None and seen_default:
                default = "REQUIRED"  # keeps its place in the batch order; checked at the call
            seen_default = seen_default or default is not None
        name = python_name(opt["name"])
        src = f"{name}: {hint_of(opt, default)}" + ("" if default is None else f" = {default}")
        kind = DOC_KIND[opt["kind"]]
        if not opt["point"] and opt["kind"] in ("real", "integer", "year"):
            kind = kind.replace(", date or array_like", " or date").replace(" or array_like", "")
        if default not in (None, "REQUIRED", "None"):
            kind += f", default {default}"
        elif default == "None":
            kind += ", optional"
        doc = [f"{name} : {kind}"] + textwrap.wrap(sentence(opt["help"]),
                                                   84, initial_indent="    ", subsequent_indent="    ")
        if opt["kind"] == "year":
            doc += DATES
        (points if opt["point"] else keywords).append((src, doc))
    return points, keywords


def sentence(text):
    """A help text as a sentence: a capital first letter unless the first
    word is a name such as foF2."""
    first = text.split(" ")[0]
    return (text if first[1:] != first[1:].lower() else text[0].upper() + text[1:]) + "."


def docstring(cmd):
    points, keywords = parameters(cmd)
    lines = [sentence(cmd["summary"]), ""]
    lines += textwrap.wrap(cmd["description"].split("\n    ")[0].replace("\n", " "), 88) + [""]
    lines += ["Parameters", "----------"]
    for _, doc in points + keywords:
        lines += doc
    lines += ["threads : int, optional",
              "    Threads that evaluate the points (default: the number of cores); the",
              "    results do not depend on it.",
              "data_dir : str or os.PathLike, optional",
              "    Directory of the field-model files (default: KOLVE_DATA, else the",
              "    installed or source data directory).", ""]
    lines += ["Returns", "-------", "Result",
              "    A mapping of numpy arrays of the broadcast shape of the point arguments",
              "    (numpy scalars for scalar arguments), float32 as the library computes them",
              "    in 32 bits (int32 for a field of whole numbers such as a status code).",
              "    Values the library cannot compute are NaN.  Where a point argument is a",
              "    numpy masked array, every result is a masked array with the mask of its",
              "    masked points, which are not evaluated (NaN under the mask, -1 in an",
              "    integer field).  Keys:", ""]
    for f in cmd["fields"]:
        if f["text"]:
            continue
        unit = f" ({f['unit']})" if f["unit"] and f["unit"] != "1" else ""
        lines += textwrap.wrap(f"``{f['name']}``: {f['long_name']}{unit}", 84,
                               initial_indent="    - ", subsequent_indent="      ")
    text_fields = [f for f in cmd["fields"] if f["text"]]
    if text_fields:
        lines += ["", "    Several rows per point: the last axis of every array; ``Result.rows``",
                  f"    names them ({text_fields[0]['long_name']})."]
    lines += ["", "Raises", "------",
              "KolveValueError",
              "    A value outside the service's range (a ValueError), naming the argument",
              "    and, for arrays, the first offending point.",
              "TypeError",
              "    A value of the wrong kind, naming the argument: a date where no date is",
              "    meant, a boolean, a complex number, a time span; a missing argument.",
              "DataFileError",
              "    A data file that cannot be read (an OSError), naming the file and the",
              "    record.", "",
              "Examples", "--------", ">>> import kolve"]
    lines += EXAMPLES[cmd["name"]].split("\n")
    return lines


def function(cmd):
    points, keywords = parameters(cmd)
    params = [src for src, _ in points] + ["*"] + [src for src, _ in keywords]
    params += ["threads: Optional[int] = None", "data_dir: Union[str, os.PathLike, None] = None"]
    head = [f"def {cmd['name']}("] + [f"        {p}," for p in params] + [") -> Result:"]
    doc = ['    """' + docstring(cmd)[0]] + [("    " + line).rstrip() for line in docstring(cmd)[1:]] + ['    """']
    body = [f'    return _call("{cmd["name"]}", locals())']
    return "\n".join(head + doc + body)


def render(commands):
    """The text of _services.py for the registry `commands`."""
    names = [c["name"] for c in commands]
    header = f'''\
"""The public functions of the kolve package, one per subcommand of the
kolve program.

Generated by tools/generate/make_python_functions.py from the program's
registry of subcommands, options and output fields; do not edit by hand,
run the generator instead.  Every function hands its arguments to the
registry's checking and the services (kolve._api.call)."""
# Annotations kept as written (ArrayLike, not numpy's expansion of it).
from __future__ import annotations

import datetime
import os
from typing import Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from ._api import REQUIRED, Result, call as _call

# A date for a year argument: numpy, datetime or pandas values.
DateLike = Union[np.datetime64, datetime.date]

__all__ = {names!r}
'''
    return header + "".join("\n\n" + function(c) + "\n" for c in commands)


def main():
    from kolve import _core
    OUTPUT.write_text(render(_core.commands()))
    print(f"wrote {OUTPUT}", file=sys.stderr)


if __name__ == "__main__":
    main()
