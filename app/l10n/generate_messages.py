#!/usr/bin/env python3
"""Turns the message files (messages/<lang>.json) into the AppLocalizations
accessor class and the four compiled message tables.

Every problem found in the catalogue is reported and the script exits with
status 1, so an incomplete or inconsistent catalogue fails the build:
a key missing from (or extra in) a language, a message whose kind differs
from English, a plural message without a form its language needs (or with
a form it cannot use), and a placeholder missing or added in a translation.

A text message takes one argument where English holds {arg}, and a second
where it also holds {arg2} (a place and a reason, a place and a number).
"""

import argparse
import json
import re
import sys
from pathlib import Path

# Languages in registry order, with the plural forms each one needs.
# `one_is_exactly_1`: the "one" category holds only the count 1, so that form
# may spell the number out instead of using {count}.
LANGUAGES = {
    "en": {"forms": ["one", "other"], "one_is_exactly_1": True},
    "ja": {"forms": ["other"], "one_is_exactly_1": False},
    "ru": {"forms": ["one", "few", "many", "other"], "one_is_exactly_1": False},
    "zh_CN": {"forms": ["other"], "one_is_exactly_1": False},
}
REFERENCE = "en"
ARG = "arg"
ARG2 = "arg2"
COUNT = "count"
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor",
    "bool", "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t",
    "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires",
    "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
    "xor", "xor_eq",
}
# Names the class uses itself, and macros that common system headers define
# in lower case (an accessor of that name would not compile everywhere).
RESERVED_MEMBERS = {
    "load", "byName", "current", "currentLocaleName", "keys", "keyCount",
    "AppLocalizations", "min", "max", "major", "minor", "unix", "linux",
    "errno", "stdin", "stdout", "stderr", "assert", "offsetof",
}


class Catalogue:
    def __init__(self):
        self.errors = []

    def error(self, where, text):
        self.errors.append(f"{where}: {text}")


def load_json(path, cat):
    def no_duplicates(pairs):
        seen = {}
        for key, value in pairs:
            if key in seen:
                cat.error(path.name, f"key '{key}' appears twice")
            seen[key] = value
        return seen

    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except FileNotFoundError:
        cat.error(path.name, "file is missing")
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        cat.error(path.name, f"not valid UTF-8 JSON: {e}")
    return None


def placeholders(text):
    return PLACEHOLDER.findall(text)


def kind_of(value):
    if isinstance(value, dict):
        return "plural"
    if isinstance(value, str):
        return "argument" if ARG in placeholders(value) else "simple"
    return None


def check_table(lang, table, reference, cat):
    where = f"messages/{lang}.json"
    if not isinstance(table, dict):
        cat.error(where, "the top level must be an object of key -> message")
        return
    for key in reference:
        if key not in table:
            cat.error(where, f"missing key '{key}'")
    for key in table:
        if key not in reference:
            cat.error(where, f"extra key '{key}' (not in messages/{REFERENCE}.json)")
    rules = LANGUAGES[lang]
    for key, value in table.items():
        if key not in reference:
            continue
        ref = reference[key]
        kind = kind_of(value)
        ref_kind = kind_of(ref)
        if kind is None:
            cat.error(where, f"'{key}': a message is a text or an object of plural forms")
            continue
        if (kind == "plural") != (ref_kind == "plural"):
            what = "a plural" if ref_kind == "plural" else "a text"
            cat.error(where, f"'{key}': must be {what} message as in English")
            continue
        if ref_kind == "simple" and lang == REFERENCE and ARG2 in placeholders(ref):
            cat.error(where, f"'{key}': {{{ARG2}}} without {{{ARG}}}")
        if ref_kind == "simple":
            for name in sorted(set(placeholders(value)) - set(placeholders(ref))):
                cat.error(where, f"'{key}': extra placeholder {{{name}}}")
            for name in sorted(set(placeholders(ref)) - set(placeholders(value))):
                cat.error(where, f"'{key}': missing placeholder {{{name}}}")
        elif ref_kind == "argument":
            names = placeholders(value)
            wanted = [ARG, ARG2] if ARG2 in placeholders(ref) else [ARG]
            for arg in wanted:
                if arg not in names:
                    cat.error(where, f"'{key}': missing placeholder {{{arg}}}")
                elif names.count(arg) > 1:
                    cat.error(where, f"'{key}': {{{arg}}} must appear exactly once")
            for name in sorted(set(names) - set(wanted)):
                cat.error(where, f"'{key}': extra placeholder {{{name}}}")
        else:
            needed = rules["forms"]
            for form in needed:
                if form not in value:
                    cat.error(where, f"'{key}': missing plural form '{form}'")
            for form, text in value.items():
                if form not in needed:
                    cat.error(where, f"'{key}': plural form '{form}' is not used in {lang}")
                    continue
                if not isinstance(text, str):
                    cat.error(where, f"'{key}': plural form '{form}' must be a text")
                    continue
                names = placeholders(text)
                for name in sorted(set(names) - {COUNT}):
                    cat.error(where, f"'{key}': extra placeholder {{{name}}} in form '{form}'")
                optional = form == "one" and rules["one_is_exactly_1"]
                if COUNT not in names and not optional:
                    cat.error(where, f"'{key}': missing placeholder {{{COUNT}}} in form '{form}'")


def accessor_name(key, cat):
    if not IDENTIFIER.match(key):
        cat.error("accessors", f"key '{key}' is not a valid identifier")
        return None
    if key.startswith("__") or re.match(r"^_[A-Z]", key) or "__" in key:
        cat.error("accessors", f"key '{key}' would give a reserved identifier")
        return None
    name = key + "_" if key in CPP_KEYWORDS else key
    if name in RESERVED_MEMBERS:
        cat.error("accessors", f"key '{key}' clashes with a member or macro name; read it by name only")
        return None
    return name


def c_string(text):
    if text is None:
        return "nullptr"
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "?":
            out.append("\\?")  # no trigraph surprises
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\{code:03o}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def write_text(path, text):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def generate(args):
    cat = Catalogue()
    messages = Path(args.messages)
    tables = {lang: load_json(messages / f"{lang}.json", cat) for lang in LANGUAGES}
    name_only = load_json(Path(args.name_only), cat)
    reference = tables[REFERENCE]
    if not isinstance(reference, dict):
        reference = None
    if reference is not None:
        for lang, table in tables.items():
            if table is not None:
                check_table(lang, table, reference, cat)
    if not isinstance(name_only, list) or not all(isinstance(k, str) for k in name_only or []):
        cat.error(Path(args.name_only).name, "must be a list of keys")
        name_only = []
    elif reference is not None:
        for key in name_only:
            if key not in reference:
                cat.error(Path(args.name_only).name, f"'{key}' is not a message key")
            elif kind_of(reference[key]) != "simple":
                cat.error(Path(args.name_only).name, f"'{key}' is read by name but is not a simple message")

    accessors = []  # (index, key, accessor name, kind)
    if reference is not None:
        used = {}
        for index, key in enumerate(reference):
            if key in name_only:
                continue
            name = accessor_name(key, cat)
            if name is None:
                continue
            if name in used:
                cat.error("accessors", f"keys '{used[name]}' and '{key}' give the same accessor '{name}'")
            used[name] = key
            accessors.append((index, key, name, kind_of(reference[key])))

    if cat.errors or reference is None:
        for e in cat.errors:
            print(f"message catalogue error: {e}", file=sys.stderr)
        print(f"message catalogue: {len(cat.errors)} error(s); nothing generated", file=sys.stderr)
        return 1

    keys = list(reference)
    declarations = []
    definitions = []
    for index, key, name, kind in accessors:
        if kind == "simple":
            declarations.append(f"    QString {name}() const;")
            definitions.append(f"QString AppLocalizations::{name}() const {{ return l10n::lookupSimple({index}); }}")
        elif kind == "argument" and ARG2 in placeholders(reference[key]):
            declarations.append(f"    QString {name}(const QString& arg, const QString& arg2) const;")
            definitions.append(
                f"QString AppLocalizations::{name}(const QString& arg, const QString& arg2) const "
                f"{{ return l10n::lookupArguments({index}, arg, arg2); }}")
        elif kind == "argument":
            declarations.append(f"    QString {name}(const QString& arg) const;")
            definitions.append(
                f"QString AppLocalizations::{name}(const QString& arg) const {{ return l10n::lookupArgument({index}, arg); }}")
        else:
            declarations.append(f"    QString {name}(int count) const;")
            definitions.append(
                f"QString AppLocalizations::{name}(int count) const {{ return l10n::lookupPlural({index}, count); }}")

    template = Path(args.template).read_text(encoding="utf-8")
    header = (template
              .replace("@KEY_COUNT@", str(len(keys)))
              .replace("@ACCESSOR_COUNT@", str(len(accessors)))
              .replace("@ACCESSOR_DECLARATIONS@", "\n".join(declarations)))
    header = "// Generated by generate_messages.py from app/l10n/messages; do not edit.\n" + header

    src = ["// Generated by generate_messages.py from app/l10n/messages; do not edit.",
           '#include "l10n/app_localizations.h"',
           '#include "l10n/intl/message_data.h"',
           '#include "l10n/intl/messages_all.h"',
           "",
           "namespace l10n {",
           "",
           f"const int kMessageKeyCount = {len(keys)};",
           "",
           "const char* const kMessageKeys[] = {"]
    src += [f"    {c_string(k)}," for k in keys]
    src += ["};", ""]
    kinds = {"simple": "MessageKind::Simple", "argument": "MessageKind::Argument", "plural": "MessageKind::Plural"}
    for lang in LANGUAGES:
        table = tables[lang]
        src.append(f"static const MessageData kTable_{lang}[] = {{")
        for key in keys:
            value = table[key]
            kind = kind_of(reference[key])
            if kind == "plural":
                row = [value.get(f) for f in ("one", "few", "many", "other")]
            else:
                row = [None, None, None, value]
            cells = ", ".join(c_string(c) for c in row)
            src.append(f"    {{{kinds[kind]}, {cells}}}, // {key}")
        src += ["};", ""]
    src.append("const GeneratedTable kGeneratedTables[] = {")
    src += [f"    {{{c_string(lang)}, kTable_{lang}}}," for lang in LANGUAGES]
    src += ["};", f"const int kGeneratedTableCount = {len(LANGUAGES)};", "", "} // namespace l10n", ""]
    src += definitions
    src.append("")

    write_text(args.out_header, header)
    write_text(args.out_source, "\n".join(src))
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--messages", required=True, help="folder holding <lang>.json")
    p.add_argument("--name-only", required=True, help="JSON list of keys read only by name")
    p.add_argument("--template", required=True, help="header template")
    p.add_argument("--out-header", required=True)
    p.add_argument("--out-source", required=True)
    return generate(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
