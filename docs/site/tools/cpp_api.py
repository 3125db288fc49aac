"""The C++ API page: the header comments of the public headers
(src/<unit>/include/<unit>/*.h, the ones cmake --install puts under
include/kolve/) as reStructuredText, one section per unit and header.

A header's comment before ``#pragma once`` introduces it; the comment
before a declaration documents it, shown as C++ (types
and enumerations with their bodies, functions without theirs).
"""
import glob
import os
import re

# The units whose headers are installed, in the order of the library's layers.
UNITS = ["base", "records", "sun", "mainfield", "refield", "frames", "cgm", "kolvemap", "port"]
_SKIP = re.compile(r"^\s*(#|namespace\b|}\s*//\s*namespace|}\s*$|using namespace\b|extern \"C\")")


def _comment(line):
    m = re.match(r"^\s*//\s?(.*)$", line)
    return None if m is None else m.group(1)


def _declaration(lines, k):
    """The declaration starting at line k and the index after it."""
    head = lines[k].strip()
    whole = re.match(r"^(template\s*<.*>\s*)?(struct|class|enum|union)\b", head) is not None
    out, depth, started = [], 0, False
    while k < len(lines):
        line = lines[k].rstrip()
        code = re.sub(r"//.*$", "", line)
        if not whole and "{" in code and depth == 0:
            # A function defined in the header: its signature alone.
            out.append(code[:code.index("{")].rstrip() + ";")
            depth += code.count("{") - code.count("}")
            k += 1
            while depth > 0 and k < len(lines):
                depth += lines[k].count("{") - lines[k].count("}")
                k += 1
            return out, k
        out.append(line)
        depth += code.count("{") - code.count("}")
        started = started or "{" in code
        k += 1
        if depth == 0 and code.rstrip().endswith(";"):
            return out, k
    return out, k


def header_sections(path):
    """(introduction, [(comment lines, declaration lines)]) of a header;
    a declaration without a comment has none."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    intro, entries, k = [], [], 0
    while k < len(lines) and not lines[k].startswith("#pragma"):
        c = _comment(lines[k])
        if c is not None:
            intro.append(c)
        k += 1
    comment = []
    while k < len(lines):
        line = lines[k]
        c = _comment(line)
        if c is not None:
            comment.append(c)
            k += 1
        elif not line.strip() or _SKIP.match(line):
            comment = [] if not line.strip() and not comment else comment
            if line.strip():
                comment = []
            k += 1
        else:
            decl, k = _declaration(lines, k)
            entries.append((comment, decl))
            comment = []
    return intro, entries


def _literal(lines, indent="   "):
    return [indent + l if l.strip() else "" for l in lines]


def write(source_root, out_path):
    out = ["C++ API", "=======", "",
           "The public headers of the library, as ``cmake --install`` puts them under",
           "``include/kolve/<unit>/`` (``#include \"mainfield/model.h\"``), with the comment",
           "of every routine: its arguments with their units, what it returns, fill",
           "values, status and errors, the blocks it reads and writes and whether it",
           "may run on several threads.  ``find_package(kolve)`` gives the target",
           "``kolve::kolve``; see :doc:`reference/library`.", ""]
    for unit in UNITS:
        headers = sorted(glob.glob(os.path.join(source_root, "src", unit, "include", unit, "*.h")))
        if not headers:
            continue
        out += [unit, "-" * len(unit), ""]
        for h in headers:
            name = f"{unit}/{os.path.basename(h)}"
            intro, entries = header_sections(h)
            out += [f"``{name}``", "~" * (len(name) + 4), ""]
            if intro:
                out += ["::", ""] + _literal(intro) + [""]
            for comment, decl in entries:
                out += [".. code-block:: cpp", ""] + _literal(decl) + [""]
                if comment:
                    out += ["::", ""] + _literal(comment, "      ") + [""]
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(out).rstrip() + "\n")
