"""Builds the documentation site: the Sphinx sources of docs/site with the
generated pages (the command reference, the C++ API, the Markdown documents
of docs/ and the gallery), then the HTML.

    python3 build_site.py --source ROOT --program KOLVE --out DIR [--werror]

The Python package must be importable (PYTHONPATH=<build>/python): autodoc
reads the docstrings of the package itself.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cli_reference  # noqa: E402
import cpp_api  # noqa: E402
import md2rst  # noqa: E402

# The Markdown documents of docs/, in the order of the reference section.
DOCUMENTS = ["cli", "python", "kolvereader", "library", "data", "accuracy", "differences", "layout",
             "development"]


def generate(root, program, source):
    site = os.path.join(root, "docs", "site")
    if os.path.exists(source):
        shutil.rmtree(source)
    shutil.copytree(site, source, ignore=shutil.ignore_patterns("tools", "__pycache__"))
    reference = os.path.join(source, "reference")
    os.makedirs(reference, exist_ok=True)
    for name in DOCUMENTS:
        with open(os.path.join(root, "docs", f"{name}.md"), encoding="utf-8") as f:
            rst, images = md2rst.convert(f.read())
        with open(os.path.join(reference, f"{name}.rst"), "w", encoding="utf-8") as f:
            f.write(f".. This page is made from docs/{name}.md when the site is built.\n\n" + rst)
        for image in images:
            shutil.copyfile(os.path.join(root, "docs", image), os.path.join(reference, image))
    cli_reference.write(program, os.path.join(source, "commands.rst"))
    cpp_api.write(root, os.path.join(source, "cpp_api.rst"))
    import gallery
    page = gallery.make(os.path.join(source, "gallery"), os.path.join(root, "data"))
    with open(os.path.join(source, "gallery.rst"), "w", encoding="utf-8") as f:
        f.write(page)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--source", required=True, help="the source tree's root")
    p.add_argument("--program", required=True, help="the kolve program")
    p.add_argument("--out", required=True, help="the output directory (source/ and html/ in it)")
    p.add_argument("--werror", action="store_true", help="every Sphinx warning is an error")
    args = p.parse_args(argv)
    source = os.path.join(args.out, "source")
    generate(os.path.abspath(args.source), os.path.abspath(args.program), source)
    cmd = [sys.executable, "-m", "sphinx", "-b", "html", "-q", "-E", "-d", os.path.join(args.out, "doctrees"),
           source, os.path.join(args.out, "html")]
    if args.werror:
        cmd[3:3] = ["-W", "--keep-going"]
    return subprocess.run(cmd).returncode


if __name__ == "__main__":
    sys.exit(main())
