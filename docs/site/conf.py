# Sphinx configuration of the kolve documentation site (built by
# `cmake --build build --target docs`, which generates the command
# reference, the C++ API, the reference pages and the gallery beside this
# file first).
import kolve

project = "kolve"
author = "The KolveReader developers"
copyright = "the KolveReader developers"
version = release = kolve.__version__

extensions = ["sphinx.ext.autodoc", "numpydoc"]
# The functions of the subcommands are written out in kolve/_services.py
# (generated from the program's registry); their hints name ArrayLike as
# written rather than numpy's expansion of it.
autodoc_default_options = {"members": False}
autodoc_type_aliases = {"ArrayLike": "numpy.typing.ArrayLike", "DateLike": "kolve._services.DateLike"}
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False

exclude_patterns = ["_build", "tools"]
html_theme = "alabaster"
html_title = f"kolve {release}"
html_static_path = []
html_theme_options = {"description": "main field, modified dip, L, CGM coordinates and KOLVE series",
                      "page_width": "1100px", "sidebar_width": "240px"}
