"""The Markdown documents of docs/ as reStructuredText pages of the site.

Only what those documents use: ATX headings, paragraphs, bullet and
numbered lists, fenced code, pipe tables, images, links, inline code and
emphasis.  Links between the documents become links between the pages
(x.md#anchor -> x.html#anchor); a link out of docs/ keeps its text.
"""
import re

_HEADING = {1: "=", 2: "-", 3: "~", 4: "^"}
_LANGUAGES = {"sh": "sh", "python": "python", "cmake": "cmake", "cpp": "cpp", "": "text"}


def _escape(text):
    """Plain text: the characters that would start rst markup."""
    text = text.replace("\\", "\\\\")
    text = text.replace("|", "\\|").replace("*", "\\*").replace("`", "\\`")
    # A word ending in '_' is a reference in rst.
    return re.sub(r"_(?=\W|$)", r"\\_", text)


def _link_target(url):
    if re.match(r"[a-z]+://", url) or url.startswith("mailto:"):
        return url
    if url.startswith("#"):
        return url
    m = re.match(r"([A-Za-z0-9_-]+)\.md(#.*)?$", url)
    if m:
        return f"{m.group(1)}.html{m.group(2) or ''}"
    return None  # a file outside the documents: the text alone


_INLINE = re.compile(r"(`+)(.+?)\1|\[([^\]]+)\]\(([^)\s]+)\)|\*\*(.+?)\*\*|(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])")


def inline(text):
    """Markdown inline markup to rst; constructs next to a word character
    get an escaped space, as rst wants markup delimited."""
    out = []
    pos = 0
    for m in _INLINE.finditer(text):
        out.append(_escape(text[pos:m.start()]))
        if m.group(1):
            code = m.group(2).strip()
            piece = f"``{code}``" if "``" not in code else _escape(code)
        elif m.group(3):
            label = m.group(3).replace("`", "")
            target = _link_target(m.group(4))
            if target is None:
                piece = _escape(label)
            else:
                piece = f"`{label.replace('<', '&lt;')} <{target}>`__"
        elif m.group(5):
            piece = f"**{m.group(5).replace('*', '')}**"
        else:
            piece = f"*{m.group(6).replace('*', '')}*"
        before = text[m.start() - 1] if m.start() > 0 else " "
        after = text[m.end()] if m.end() < len(text) else " "
        if re.match(r"[\w)\]]", before):
            piece = "\\ " + piece
        if re.match(r"[\w(\[]", after):
            piece = piece + "\\ "
        out.append(piece)
        pos = m.end()
    out.append(_escape(text[pos:]))
    return "".join(out)


def _table(rows):
    cells = [[c.strip() for c in re.split(r"(?<!\\)\|", r.strip().strip("|"))] for r in rows]
    cells = [c for k, c in enumerate(cells) if k != 1]  # the |---| line
    width = max(len(c) for c in cells)
    out = [".. list-table::", "   :header-rows: 1", ""]
    for row in cells:
        row = row + [""] * (width - len(row))
        for k, c in enumerate(row):
            text = inline(c.replace("\\|", "|")) or "\\ "
            out.append(("   * - " if k == 0 else "     - ") + text)
    return out + [""]


def convert(markdown):
    """The rst text of a Markdown document; returns (rst, images), the
    images being the relative paths the document shows."""
    lines = markdown.split("\n")
    out, images = [], []
    k = 0
    while k < len(lines):
        line = lines[k]
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence:
            lang = _LANGUAGES.get(fence.group(1), "text")
            body = []
            k += 1
            while k < len(lines) and not lines[k].startswith("```"):
                body.append(lines[k])
                k += 1
            k += 1
            if lang == "python" and any(b.startswith(">>>") for b in body):
                lang = "pycon"
            out += ["", f".. code-block:: {lang}", ""] + [("   " + b).rstrip() for b in body] + [""]
            continue
        heading = re.match(r"^(#{1,4})\s+(.*)$", line)
        if heading:
            title = inline(heading.group(2).strip())
            out += ["", title, _HEADING[len(heading.group(1))] * max(len(title), 3), ""]
            k += 1
            continue
        if line.startswith("|"):
            rows = []
            while k < len(lines) and lines[k].startswith("|"):
                rows.append(lines[k])
                k += 1
            out += [""] + _table(rows)
            continue
        image = re.match(r"^!\[([^\]]*)\]\(([^)]+)\)\s*$", line)
        if image:
            images.append(image.group(2))
            out += ["", f".. image:: {image.group(2)}", f"   :alt: {image.group(1)}", ""]
            k += 1
            continue
        item = re.match(r"^(\s*)([-*]|\d+\.)\s+(.*)$", line)
        if item and out and out[-1].strip() and not re.match(r"^\s*([-*]|\d+\.)\s", lines[k - 1]) \
                and not lines[k - 1].startswith(" "):
            out.append("")
        if item:
            marker = "-" if item.group(2) in "-*" else "#."
            out.append(f"{item.group(1)}{marker} {inline(item.group(3))}")
        elif line.strip():
            indent = re.match(r"^\s*", line).group(0)
            out.append(indent + inline(line.strip()))
        else:
            out.append("")
        k += 1
    text = "\n".join(out)
    text = re.sub(r"\n{3,}", "\n\n", text).strip() + "\n"
    return text, images
