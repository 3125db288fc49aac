"""The command reference: `kolve --help` and every `kolve SUBCOMMAND --help`
as the program prints them, one section per subcommand."""
import re
import subprocess


def subcommands(program):
    """The subcommands in the order of `kolve --help`."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    block = text.split("Subcommands:\n", 1)[1].split("\n\n", 1)[0]
    return [m.group(1) for m in re.finditer(r"^  (\w+)\s", block, re.M)], text


def _literal(text):
    return ["::", ""] + [("   " + l).rstrip() for l in text.rstrip("\n").split("\n")] + [""]


def write(program, out_path):
    names, main_help = subcommands(program)
    version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    out = ["Command reference", "=================", "",
           f"The help texts of the ``kolve`` program ({version}), generated from the program when",
           "the site is built.  The same texts make the manual page (``kolve --man``); the",
           "conventions, batches and exit statuses are described in :doc:`reference/cli`.", "",
           "kolve", "-----", ""] + _literal(main_help)
    for name in names:
        text = subprocess.run([program, name, "--help"], capture_output=True, text=True, check=True).stdout
        title = f"kolve {name}"
        out += [f".. _kolve-{name}:", "", title, "-" * len(title), ""] + _literal(text)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    return names
