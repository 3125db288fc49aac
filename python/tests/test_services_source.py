"""The public functions written out in kolve/_services.py: the file is what
the generator writes from the registry the core hands over now, each
function has the signature the registry gives, hints and a numpydoc
docstring, and its Examples print what the package computes."""
import doctest
import importlib.util
import inspect
import pathlib
import warnings

import pytest

import kolve
from kolve import _api, _core, _services

SOURCE = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = SOURCE / "tools" / "generate" / "make_python_functions.py"
NAMES = list(_api.REGISTRY)


def _generator():
    spec = importlib.util.spec_from_file_location("make_python_functions", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_committed_file_is_what_the_generator_writes_from_the_registry():
    # An option or field added to the program without rerunning the
    # generator fails here.
    committed = (SOURCE / "python" / "kolve" / "_services.py").read_text()
    assert committed == _generator().render(_core.commands()), \
        "python/kolve/_services.py is stale: run tools/generate/make_python_functions.py with the built core"


def test_every_subcommand_has_a_written_out_function():
    assert _services.__all__ == NAMES
    assert inspect.getsource(kolve.field).startswith("def field(")
    for name in NAMES:
        assert getattr(kolve, name) is getattr(_services, name)
        assert name in kolve.__all__


@pytest.mark.parametrize("name", NAMES)
def test_signature_is_the_registrys(name):
    """Names, order, kinds and defaults as the registry's own reading of the
    options gives them (point options positional in the batch order, the
    others keyword-only, then threads and data_dir)."""
    want = _api.signature_of(_api.REGISTRY[name])
    got = inspect.signature(getattr(kolve, name))
    assert [(p.name, p.kind, p.default) for p in got.parameters.values()] == \
        [(p.name, p.kind, p.default) for p in want.parameters.values()]


@pytest.mark.parametrize("name", NAMES)
def test_hints_and_numpydoc_sections(name):
    function = getattr(kolve, name)
    hints = function.__annotations__
    assert set(hints) == set(inspect.signature(function).parameters) | {"return"}
    assert hints["return"] == "Result"
    doc = inspect.getdoc(function)
    for section in ("Parameters", "Returns", "Raises", "Examples"):
        assert f"\n{section}\n{'-' * len(section)}\n" in doc, section
    assert "float32" in doc
    for p in inspect.signature(function).parameters:
        assert f"\n{p} : " in doc, p
    try:
        from numpydoc.docscrape import FunctionDoc
    except ImportError:
        return
    parsed = FunctionDoc(function)
    assert [p.name for p in parsed["Parameters"]] == list(inspect.signature(function).parameters)
    assert parsed["Returns"] and parsed["Examples"]


@pytest.mark.parametrize("name", NAMES)
def test_examples_print_what_the_package_computes(name):
    tests = doctest.DocTestFinder().find(getattr(_services, name), name, globs={"kolve": kolve})
    assert tests and tests[0].examples
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for test in tests:
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_wrong_calls_and_warnings_name_the_callers_line():
    with pytest.raises(TypeError):
        kolve.field(50.0, 10.0, 0.0)  # no year
    with pytest.raises(TypeError):
        kolve.field(50.0, 10.0, 0.0, 2020.0, "igrf14")  # model is keyword-only
    with pytest.raises(TypeError):
        kolve.field(50.0, 10.0, 0.0, 2020.0, colour="red")
    # The extrapolated years warn at the line of the call, not inside the package.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        kolve.field(50.0, 10.0, 0.0, 2033.0)
    assert [w.filename for w in caught if issubclass(w.category, kolve.KolveWarning)] == [__file__]


def test_a_required_point_after_an_optional_one_is_refused_by_name():
    # No subcommand has one today; the registry's rule keeps it positional
    # with a marker default, and the call names it.
    with pytest.raises(TypeError, match=r"kolve.x: missing a required argument: 'year'"):
        _api.call("x", {"lat": 1.0, "height": 300.0, "year": _api.REQUIRED})
