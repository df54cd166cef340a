#!/usr/bin/env python3
"""Fails on a statement with `co_await` in a shape that GCC 12 miscompiles.

GCC 12 runs a destructor twice (or on memory it never built) when a statement that contains
`co_await` also holds a braced initialisation (`f(Options{...})`, `f({...})`, `T{...}`,
`co_return T{co_await ...}`), a lambda capturing by copy or with an init-capture, or a `?:`
(which may produce an object); and a `co_await` in an if/while/switch condition crashes in a
coroutine whose outermost block declares no variable. See the contributor notes in README.md.

A text check: comments, strings and preprocessor lines are dropped, a statement is what lies
between `;` and the braces of blocks, and every braced initialisation and every `?` counts
(the check cannot tell whether the type needs destruction). Lambda bodies are statements of
their own. Usage: check_coawait.py [FILE...] (default: app/ service/ engine/ tests/ bench/).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("app", "service", "engine", "tests", "bench")

TOKEN = re.compile(
    r"""(?P<raw>R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")"""
    r"""|(?P<str>"(?:\\.|[^"\\\n])*")"""
    r"""|(?P<chr>'(?:\\.|[^'\\\n])+')"""
    r"""|(?P<line>//[^\n]*)"""
    r"""|(?P<block>/\*(?:.|\n)*?\*/)"""
    r"""|(?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)"""
    r"""|(?P<id>[A-Za-z_]\w*)"""
    r"""|(?P<op>->|::|\S)"""
    r"""|(?P<nl>\n)""",
    re.M,
)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)

# A `{` after one of these opens a block, not a braced initialisation.
BLOCK_AFTER = {")", "]", ";", "{", "}", "else", "do", "try", ":", "const", "override", "final", "noexcept",
               "mutable", "volatile"}
TYPE_KEYS = {"struct", "class", "union", "enum", "namespace"}
CONDITION_KEYS = {"if", "while", "switch"}


def tokens(text):
    """(text, line) of each token, without comments, literals' contents or preprocessor lines."""
    text = PREPROCESSOR.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    line = 1
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        value = m.group(0)
        if kind in ("raw", "str", "chr"):
            out.append(('""', line))
        elif kind in ("num", "id", "op"):
            out.append((value, line))
        line += value.count("\n")
    return out


def lambda_opens_at(toks, i):
    """True when the `[` at i starts a lambda (not a subscript or an attribute)."""
    if i + 1 < len(toks) and toks[i + 1][0] == "[":
        return False
    prev = toks[i - 1][0] if i else ";"
    return not (re.match(r"\w", prev) and prev not in ("return", "co_return", "co_await", "co_yield")) \
        and prev not in (")", "]", '""')


def block_opens_at(toks, i, stmt_start):
    """True when the `{` at i opens a block (body of a function, lambda, type or statement)."""
    prev = toks[i - 1][0] if i else ";"
    if prev in BLOCK_AFTER:
        return True
    head = [t for t, _ in toks[stmt_start:i]]
    if any(t in TYPE_KEYS for t in head) and "=" not in head:
        return True
    # A lambda or function with a trailing return type: `) -> Type {`.
    j = i - 1
    while j > stmt_start and toks[j][0] not in ("->", ";", "{", "}", "(", "=", ","):
        j -= 1
    return toks[j][0] == "->" and j > 0 and toks[j - 1][0] in (")", "]", "mutable", "noexcept")


def check_file(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        toks = tokens(f.read())
    findings = []
    # Frames: [kind, index]; kind is "(", "[", "init", "block" or "lambda" (a lambda's body).
    stack = []
    # Per statement: its first token, the co_awaits, the braced inits, the lambdas and the `?`s.
    statements = [{"start": 0, "awaits": [], "inits": [], "lambdas": [], "ternaries": []}]

    def current():
        return statements[-1]

    def end_statement(next_start):
        st = statements.pop()
        if st["awaits"]:
            line = toks[st["awaits"][0]][1]
            for i in st["inits"]:
                findings.append((line, "statement with co_await holds a braced initialisation (line %d)" % toks[i][1]))
            for i in st["lambdas"]:
                findings.append((line, "statement with co_await holds a lambda capturing by copy or with an init-capture (line %d)" % toks[i][1]))
            for i in st["ternaries"]:
                findings.append((line, "statement with co_await holds a ?: (line %d)" % toks[i][1]))
        statements.append({"start": next_start, "awaits": [], "inits": [], "lambdas": [], "ternaries": []})

    i = 0
    n = len(toks)
    while i < n:
        t = toks[i][0]
        if t == "co_await":
            current()["awaits"].append(i)
            # Inside an if/while/switch condition?
            for kind, at in reversed(stack):
                if kind in ("block", "lambda"):
                    break
                if kind == "(" and at > 0:
                    before = toks[at - 1][0]
                    if before == "constexpr" and at > 1:
                        before = toks[at - 2][0]
                    if before in CONDITION_KEYS:
                        findings.append((toks[i][1], "co_await in the condition of `%s`" % before))
                        break
        elif t == "(":
            stack.append(("(", i))
        elif t == "[":
            if lambda_opens_at(toks, i):
                # The capture list: a copy default, an init-capture or a name without `&`.
                j = i + 1
                depth = 0
                bad = False
                item = []
                while j < n:
                    tj = toks[j][0]
                    if tj in ("(", "[", "{"):
                        depth += 1
                    elif tj in (")", "]", "}"):
                        if depth == 0:
                            break
                        depth -= 1
                    if depth == 0 and tj == ",":
                        bad = bad or capture_copies(item)
                        item = []
                    else:
                        item.append(tj)
                    j += 1
                bad = bad or capture_copies(item)
                if bad:
                    current()["lambdas"].append(i)
                stack.append(("lambda[", i))
            else:
                stack.append(("[", i))
        elif t == "{":
            if stack and stack[-1][0] == "lambda[":
                kind = "init"  # a brace inside a capture list: an init-capture's braced initialisation
            elif block_opens_at(toks, i, current()["start"]):
                kind = "block"
                # A lambda's body: the statement around it goes on after the body.
                j = i - 1
                while j > 0 and toks[j][0] not in (")", "]", ";", "{", "}"):
                    j -= 1
                if toks[j][0] == "]":
                    kind = "lambda"
                elif toks[j][0] == ")":
                    depth = 0
                    while j > 0:
                        if toks[j][0] == ")":
                            depth += 1
                        elif toks[j][0] == "(":
                            depth -= 1
                            if depth == 0:
                                break
                        j -= 1
                    if j > 0 and toks[j - 1][0] == "]":
                        kind = "lambda"
            else:
                kind = "init"
            if kind == "init":
                current()["inits"].append(i)
                stack.append(("init", i))
            else:
                stack.append((kind, i))
                statements.append({"start": i + 1, "awaits": [], "inits": [], "lambdas": [], "ternaries": []})
        elif t in (")", "]", "}"):
            if stack:
                kind, _ = stack.pop()
                if kind in ("block", "lambda"):
                    end_statement(i + 1)
                    statements.pop()
                    if kind == "block":
                        end_statement(i + 1)
        elif t == ";":
            if not stack or stack[-1][0] in ("block", "lambda"):
                end_statement(i + 1)
        elif t == "?":
            current()["ternaries"].append(i)
        i += 1
    return [(rel, line, what) for line, what in findings]


def capture_copies(item):
    """True for a capture that copies: `=`, `x`, `*this`, `x = e`, `x{e}` (not `&x`, `&`, `this`)."""
    if not item:
        return False
    if item[0] == "&":
        return "=" in item[1:] or "{" in item[1:]  # `&x = e` is an init-capture too
    if item == ["this"]:
        return False
    return True


def files_to_check(args):
    if args:
        return [(os.path.abspath(a), os.path.relpath(os.path.abspath(a), ROOT)) for a in args]
    out = []
    for folder in FOLDERS:
        for d, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(d, name)
                    out.append((path, os.path.relpath(path, ROOT)))
    return sorted(out)


def main():
    found = []
    files = files_to_check(sys.argv[1:])
    for path, rel in files:
        found.extend(check_file(path, rel))
    for rel, line, what in found:
        print("%s:%d: %s" % (rel, line, what))
    if found:
        print("co_await check: %d finding(s); GCC 12 miscompiles these shapes, see README.md "
              "(name the task first: `auto t = f(...); co_await std::move(t);`)" % len(found))
        return 1
    print("co_await check: %d files, no statement with co_await in a shape GCC 12 miscompiles" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
