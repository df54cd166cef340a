#!/usr/bin/env python3
"""Finds user-facing texts written in the sources instead of the message catalogue.

A text reaches the user when it is the argument of a notice, a dialog, an error the program
shows as it is, or an accessible name or description, or when a function returns it whose
result is shown. Such a text must come from app/l10n (AppLocalizations); a literal there is
reported as "file:line: text". Literals without a word (": ", "%1 (%2)"), keys read by name
and the texts of ALLOWED (not shown to anyone) pass.

    check_catalogue.py [ROOT]       scans ROOT (default: app/ beside this script)
    check_catalogue.py --stdin NAME scans the source text on standard input as file NAME

Exit status 1 when a text is found.
"""

import re
import sys
from pathlib import Path

# Errors whose text the program shows as it is (in a notice or a dialog): a sentence in one of
# these is read by the user.
SHOWN_ERRORS = ["ProfileError", "NetError", "BackupError", "DavError", "CoreError", "PickerError",
                "runtime_error"]
# Calls that put their text in a notice or a dialog, or give it to a screen reader. Here even a
# single word is user-facing.
SHOWN_TEXTS = ["showNotifier", "showNotice", "messageOptions", "plainText", "setAccessibleName",
               "setAccessibleDescription", "setWindowTitle", "setNameFilters", "setNameFilter"]
# Functions whose whole body makes what a screen reader says.
SPOKEN_FUNCTIONS = ["accessibleName", "accessibleDescription", "actionNames", "localizedActionName",
                    "localizedActionDescription"]
# Functions of another file whose returned text is shown to the user (by the callers of them).
SHOWN_RESULTS = {
    "common/atomic_file.cpp": ["writeFileAtomically"],
    "core/core_controller.cpp": ["copyMissingGeoFiles", "askHandshake", "validateConfigFormBytes"],
}
# Texts that reach no one, or that no language translates: (file or "*", text or "*"). Keep a
# reason beside each.
ALLOWED = {
    # The program's name.
    ("*", "Velmora"),
    # A programming error of the coroutine helpers; never raised by a user's action.
    ("base/future.h", "retry error"),
    # The widget gallery is built by the widget tests only, never by the program.
    ("widgets/gallery_page.cpp", "*"),
}
# A literal that names a key of the catalogue read by name, not a text.
KEY_READS = re.compile(r"(?:byName|message|lookupByName)\s*\(\s*(?:QStringLiteral\s*\(|QLatin1String\s*\()?\s*$")

# File name patterns of a file dialog's filter ("*.png") are no words.
GLOB = re.compile(r"\*\.\w+")
LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
ONE_WORD = re.compile(r"[A-Za-z]{2,}")
TWO_WORDS = re.compile(r"[A-Za-z]{2,}[^A-Za-z%{}]*?\s+[A-Za-z]{2,}")


def strip_comments(text):
    """The text with comments and preprocessor lines blanked out; literals and offsets kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing(text, open_at, pair="()"):
    """Index just past the bracket that closes the one at `open_at`, skipping literals."""
    depth = 0
    i = open_at
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == pair[0]:
            depth += 1
        elif c == pair[1]:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def literals(text, start, end, pattern):
    """(offset, text) of each literal in text[start:end] that `pattern` finds a word in."""
    for m in LITERAL.finditer(text, start, end):
        if not pattern.search(GLOB.sub("", m.group(1))):
            continue
        if KEY_READS.search(text[max(start, m.start() - 60):m.start()]):
            continue
        yield m.start(), m.group(1)


def definition_body(text, name):
    """(start, end) of the bodies of the functions named `name` defined in `text`."""
    head = re.compile(r"(?<![\w.>])(?:\w+::)*" + re.escape(name) + r"\s*\(")
    for m in head.finditer(text):
        after = closing(text, m.end() - 1)
        rest = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->[^{;]*)?\{", text[after:])
        if not rest:
            continue
        before = text[max(0, m.start() - 200):m.start()].rstrip()
        # A call inside a return statement or an expression is no definition.
        if before.endswith(("return", "=", "(", ",", "co_return", "co_await")):
            continue
        open_at = after + rest.end() - 1
        yield open_at, closing(text, open_at, "{}")


def scan(name, source):
    """ "name:line: text" for every user-facing literal of one file."""
    text = strip_comments(source)
    found = {}

    def report(offset, literal):
        if {(name, literal), ("*", literal), (name, "*")} & ALLOWED:
            return
        line = text.count("\n", 0, offset) + 1
        found[offset] = f"{name}:{line}: {literal}"

    makers = set(SHOWN_RESULTS.get(name, []))
    sinks = [(s, TWO_WORDS) for s in SHOWN_ERRORS] + [(s, ONE_WORD) for s in SHOWN_TEXTS]
    for sink, pattern in sinks:
        for m in re.finditer(r"\b" + sink + r"\s*\(", text):
            end = closing(text, m.end() - 1)
            for offset, literal in literals(text, m.end(), end, pattern):
                report(offset, literal)
            # A function of this file that makes the text: its returned literals are shown.
            for call in re.finditer(r"\b([a-z]\w*)\s*\(", text[m.end():end]):
                makers.add(call.group(1))
    for maker in sorted(makers):
        for start, end in definition_body(text, maker):
            for ret in re.finditer(r"\b(?:co_)?return\b", text[start:end]):
                stop = text.find(";", start + ret.end(), end)
                stop = end if stop < 0 else stop
                for offset, literal in literals(text, start + ret.end(), stop, TWO_WORDS):
                    report(offset, literal)
    constants = set()
    for spoken in SPOKEN_FUNCTIONS:
        for start, end in definition_body(text, spoken):
            for offset, literal in literals(text, start, end, ONE_WORD):
                report(offset, literal)
            constants.update(re.findall(r"\bk[A-Z]\w*", text[start:end]))
    # A constant of this file that a spoken function says.
    for constant in sorted(constants):
        for m in re.finditer(r"\b" + constant + r"\s*(?:=|\(|\{)", text):
            stop = text.find(";", m.end())
            for offset, literal in literals(text, m.end(), len(text) if stop < 0 else stop, ONE_WORD):
                report(offset, literal)
    return [found[k] for k in sorted(found)]


def main(argv):
    if len(argv) == 3 and argv[1] == "--stdin":
        found = scan(argv[2], sys.stdin.read())
    else:
        root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "app"
        found = []
        files = sorted(p for p in root.rglob("*") if p.suffix in (".cpp", ".h") and p.is_file())
        for path in files:
            rel = path.relative_to(root).as_posix()
            if rel.startswith("l10n/"):
                continue
            found += scan(rel, path.read_text(encoding="utf-8"))
        if not files:
            print(f"check_catalogue: no sources under {root}", file=sys.stderr)
            return 2
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} text(s) outside the message catalogue", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
