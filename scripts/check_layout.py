#!/usr/bin/env python3
"""Fails on an include that runs against the layer order of app/layers.txt.

Rules: includes of project headers are written from app/ ("models/config.h"), never by bare
name or with "../"; a folder includes only itself and folders on lower lines; engine/ and
service/ include nothing of app/. Generated headers (not in the tree) are exempt.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP = os.path.join(ROOT, "app")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layers():
    rank = {}
    with open(os.path.join(APP, "layers.txt")) as f:
        level = 0
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            for name in line.split():
                rank[name] = level
            level += 1
    return rank


def folder_of(rel):
    """The layer folder of a path relative to app/ ("." for app/ itself)."""
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else "."


def main():
    rank = layers()
    names = {}
    for d, _, files in os.walk(APP):
        for f in files:
            names.setdefault(f, []).append(os.path.relpath(os.path.join(d, f), APP))
    errors = []
    for d, _, files in os.walk(APP):
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(d, f)
            rel = os.path.relpath(path, APP)
            here = folder_of(rel)
            if here not in rank:
                errors.append(f"app/{rel}: folder '{here}' is not in app/layers.txt")
                continue
            with open(path, encoding="utf-8") as src:
                text = src.read()
            for n, inc in enumerate(INCLUDE.findall(text)):
                if ".." in inc.split("/"):
                    errors.append(f"app/{rel}: relative include \"{inc}\"")
                    continue
                if not os.path.exists(os.path.join(APP, inc)):
                    if os.path.basename(inc) in names:
                        errors.append(f"app/{rel}: \"{inc}\" must be written from app/")
                    continue  # generated
                there = folder_of(inc)
                if there == here:
                    continue
                if there not in rank or rank[there] >= rank[here]:
                    errors.append(f"app/{rel}: includes \"{inc}\" ({there} is not below {here})")
    for top in ("engine", "service"):
        for d, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    path = os.path.join(d, f)
                    with open(path, encoding="utf-8") as src:
                        for inc in INCLUDE.findall(src.read()):
                            if folder_of(inc) in rank and os.path.exists(os.path.join(APP, inc)):
                                errors.append(f"{os.path.relpath(path, ROOT)}: includes app's \"{inc}\"")
    for e in errors:
        print(e)
    if errors:
        print(f"layout check: {len(errors)} include(s) break the layer order of app/layers.txt")
        return 1
    print("layout check: every include follows app/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
