"""The Python examples of the README and of the package guide print what
those documents show."""
import doctest
import os
import re

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
README = os.path.join(ROOT, "README.md")
GUIDE = os.path.join(ROOT, "docs", "python.md")
DOCUMENTS = [README, GUIDE]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def python_examples():
    """(document, block) for every ```python block with a >>> session."""
    found = []
    for path in DOCUMENTS:
        for block in re.findall(r"```python\n(.*?)```", read(path), re.S):
            if ">>>" in block:
                found.append((path, block))
    return found


def test_the_guide_has_python_sessions():
    # Without this an emptied or renamed guide would leave nothing to run.
    assert any(path == GUIDE for path, _ in python_examples())


@pytest.mark.parametrize("path,example", python_examples(),
                         ids=["%s-%d" % (os.path.basename(p), k) for k, (p, _) in enumerate(python_examples())])
def test_document_python_example(path, example):
    name = os.path.basename(path)
    test = doctest.DocTestParser().get_doctest(example, {}, name, path, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0


@pytest.mark.parametrize("path", DOCUMENTS, ids=os.path.basename)
def test_quick_start_value(path):
    import kolve
    m = re.search(r"print\(kolve\.dip\(50\.1, 10\.2, 300, 2016\.6\)\[\"modip\"\]\)'\n```\n\n"
                  r"prints `([0-9.]+)`(?: \(the 14th-generation coefficients; `model=\"legacy\"` gives\n"
                  r"`([0-9.]+)`)?", read(path))
    assert m, "the one-line example of kolve.dip is not in " + os.path.basename(path)
    assert str(kolve.dip(50.1, 10.2, 300, 2016.6)["modip"]) == m.group(1)
    if m.group(2):
        assert str(kolve.dip(50.1, 10.2, 300, 2016.6, model="legacy")["modip"]) == m.group(2)
