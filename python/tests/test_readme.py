"""The README's Python examples print what the README shows."""
import doctest
import os
import re

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def python_examples():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Python\n", 1)
    if len(section) < 2:
        return []
    body = section[1].split("\n## ", 1)[0]
    return [b for b in re.findall(r"```python\n(.*?)```", body, re.S) if ">>>" in b]


@pytest.mark.parametrize("example", python_examples())
def test_readme_python_example(example):
    test = doctest.DocTestParser().get_doctest(example, {}, "README", README, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0


def test_readme_quick_start_value():
    import kolve
    with open(README, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"print\(kolve\.dip\(50\.1, 10\.2, year=2016\.6\)\[\"modip\"\]\)'\n```\n\nprints `([0-9.]+)`", text)
    assert m, "the quick start example is not in the README"
    assert str(kolve.dip(50.1, 10.2, year=2016.6)["modip"]) == m.group(1)
