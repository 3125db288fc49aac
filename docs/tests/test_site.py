"""The documentation site builds with every Sphinx warning an error, and its
pages hold what they promise: the Python API from the docstrings, the
command reference of every subcommand, the C++ API, the reference documents
and the gallery's pictures."""
import html
import os
import re
import subprocess
import sys

import pytest

pytest.importorskip("sphinx", reason="Sphinx is not installed (apt-get install python3-sphinx python3-numpydoc)")
pytest.importorskip("numpydoc", reason="numpydoc is not installed (apt-get install python3-numpydoc)")

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "docs", "site", "tools", "build_site.py")


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    program = os.environ.get("KOLVE_BIN")
    if not program or not os.access(program, os.X_OK):
        pytest.skip("the kolve program is not built (set KOLVE_BIN)")
    out = tmp_path_factory.mktemp("site")
    r = subprocess.run([sys.executable, BUILD, "--source", ROOT, "--program", program, "--out", str(out),
                        "--werror"], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-4000:]
    return out / "html", program


def page(site, name):
    with open(site[0] / name, encoding="utf-8") as f:
        return f.read()


def text_of(markup):
    return html.unescape(re.sub(r"<[^>]+>", "", markup))


def test_python_api_is_documented_from_the_docstrings(site):
    api = page(site, "python_api.html")
    import kolve
    for name in kolve.subcommands() + ["grid", "decimal_year", "data_dir"]:
        assert f'id="kolve.{name}"' in api, name
    for name in ("map", "series"):
        assert f'id="kolve.plot.{name}"' in api, name
    words = text_of(api)
    # numpydoc turned the sections of the docstrings into fields, and the
    # first line of each function's docstring is on the page.
    assert "Parameters" in words and "Returns" in words and "Raises" in words
    assert kolve.field.__doc__.split("\n", 1)[0] in words
    assert str(__import__("inspect").signature(kolve.field).parameters["height"]).split(":")[0] in words


def test_command_reference_has_every_subcommand_help(site):
    commands = page(site, "commands.html")
    words = text_of(commands)
    out = subprocess.run([site[1], "--help"], capture_output=True, text=True, check=True).stdout
    names = re.findall(r"^  (\w+)\s", out.split("Subcommands:\n")[1].split("\n\n")[0], re.M)
    assert "cgm" in names and len(names) >= 9
    for name in names:
        assert f'id="kolve-{name}"' in commands, name
        first = subprocess.run([site[1], name, "--help"], capture_output=True, text=True,
                               check=True).stdout.split("\n")[0]
        assert first in words, name
    assert "--bash-completion" in words


def test_cpp_api_reference_and_index(site):
    cpp = text_of(page(site, "cpp_api.html"))
    # Header comments of every installed unit, a declaration with its comment.
    for unit in ("base", "records", "sun", "mainfield", "refield", "frames", "cgm", "kolvemap", "port"):
        assert f"{unit}/" in cpp, unit
    assert "void igrf_dip(float xlat, float xlong, float year, float height" in cpp
    assert "modified dip latitude" in cpp
    accuracy = text_of(page(site, "reference/accuracy.html"))
    assert "0.2 (default)" in accuracy and "3.7e-2" in accuracy  # a row of the L-shell table
    assert "from the original program" in text_of(page(site, "reference/differences.html"))
    index = page(site, "index.html")
    for target in ("python_api.html", "commands.html", "cpp_api.html", "gallery.html",
                   "guide/trajectory.html", "guide/dask.html", "guide/models.html", "reference/data.html"):
        assert f'href="{target}' in index, target


def test_gallery_shows_its_pictures(site):
    gallery = page(site, "gallery.html")
    images = re.findall(r'<img [^>]*src="([^"]+\.png)"', gallery)
    assert len(images) >= 4
    for src in images:
        path = site[0] / src
        assert path.stat().st_size > 10000, src  # a picture, not an empty frame
    for name in ("declination", "foF2_sample", "cgm_latitude"):
        assert any(name in src for src in images), name


def _sessions():
    found = []
    for folder, _, files in os.walk(os.path.join(ROOT, "docs", "site")):
        for f in sorted(files):
            if f.endswith(".rst"):
                path = os.path.join(folder, f)
                with open(path, encoding="utf-8") as fh:
                    if ">>>" in fh.read():
                        found.append(path)
    return found


@pytest.mark.parametrize("path", _sessions(), ids=lambda p: os.path.relpath(p, ROOT))
def test_python_sessions_of_the_pages_print_what_they_show(path):
    import doctest

    import numpy as np

    import kolve
    with open(path, encoding="utf-8") as f:
        text = f.read()
    test = doctest.DocTestParser().get_doctest(text, {"kolve": kolve, "np": np}, path, path, 0)
    assert test.examples
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0


@pytest.mark.parametrize("markdown, text, href", [
    ("`kolve`'s table", "kolve's table", None),
    ("the `dip`s and `modip`-values", "the dips and modip-values", None),
    ("files g14_1900.dat ... g14_ and a|b", "files g14_1900.dat ... g14_ and a|b", None),
    ("see [cli.md](cli.md#batches).", "see cli.md.", "cli.html#batches"),
    ("see [the `--step` option](#l-shell-step)", "see the --step option", "#l-shell-step"),
    ("the [README](../README.md) and **bold** *em* 2 * 3", "the README and bold em 2 * 3", None),
])
def test_markdown_inline_markup_becomes_clean_rst(markdown, text, href):
    # Every construct the documents use, next to words and punctuation: the
    # rst parses without a message and reads as the Markdown did.
    from docutils.core import publish_doctree
    sys.path.insert(0, os.path.join(ROOT, "docs", "site", "tools"))
    import md2rst
    rst, _ = md2rst.convert(markdown)
    tree = publish_doctree(rst, settings_overrides={"report_level": 1, "halt_level": 5,
                                                    "warning_stream": False})
    nodes = list(getattr(tree, "findall", tree.traverse)())
    messages = [m for m in nodes if m.tagname == "system_message"]
    assert messages == [], rst
    assert tree.astext().strip() == text
    refs = [r.get("refuri") for r in nodes if r.tagname == "reference"]
    assert refs == ([href] if href else [])


def test_every_link_of_the_site_leads_to_a_page_and_an_anchor_there(site):
    # The links between the converted documents (x.md#anchor) must land on
    # the section of the page Sphinx made of x.md.
    root = site[0]
    pages = {p.resolve(): p.read_text(encoding="utf-8") for p in root.rglob("*.html")}
    ids = {p: set(re.findall(r'id="([^"]+)"', t)) for p, t in pages.items()}
    broken = []
    for p, text in pages.items():
        for href in re.findall(r'href="([^"]+)"', text):
            if re.match(r"[a-z]+:", href) or href.startswith("_"):
                continue
            page, _, anchor = href.partition("#")
            target = (p.parent / page).resolve() if page else p
            if page and not target.exists():
                broken.append((p.name, href))
            elif anchor and anchor not in ids.get(target, ()):
                broken.append((p.name, href))
    assert broken == []
    assert sum(len(re.findall(r'href="reference/[a-z]+\.html#', t)) for t in pages.values()) + \
        sum(len(re.findall(r'href="[a-z]+\.html#', t)) for p, t in pages.items() if p.parent.name == "reference") > 10
