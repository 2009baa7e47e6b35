#!/usr/bin/env python3
"""Fails when a quoted #include crosses the folders' allowed direction, or a header holds an
anonymous namespace.

Every product folder lists the folders it may use directly; what those may use, it may use
too. An entry may also name one header of a folder the folder may not use as a whole. A folder's tests/ may use what the folder may, the folder itself, testsupport and the
test helpers of those folders. bench/, fuzz/ and tools/ may use any product folder, but no
product folder may use them, tests or testsupport. A folder missing from the table is an
error, so a new folder states its place when it is added.

A header's anonymous namespace gives every source that includes it a copy of its own, and in
a batch (cmake/LedSuite.cmake) it meets the anonymous namespaces of the sources batched with
it; GCC's warning for it is off in batched targets, so this check stands in for it.

Run from anywhere: check_layout.py [repository root]
"""
import os
import re
import sys

USES = {
    "platform/core": [],
    "platform/gdi": ["platform/core"],
    "platform/io": ["platform/core"],
    "platform/com": ["platform/core"],
    "platform/ui": ["platform/gdi", "platform/io"],
    "signsoft/base": ["platform/core"],
    "signsoft/sign": ["platform/gdi"],
    "signsoft/pictures": ["signsoft/sign", "signsoft/base"],
    "signsoft/text": ["signsoft/sign", "signsoft/base"],
    "signsoft/pages": ["signsoft/text", "signsoft/pictures"],
    "signsoft/schedule": ["signsoft/pages"],
    "signsoft/comm": ["signsoft/pictures", "platform/io"],
    "signsoft/jobs": ["signsoft/comm", "signsoft/schedule", "platform/ui"],
    "signsoft/editors": ["signsoft/schedule", "platform/ui"],
    "signsoft/shell": ["signsoft/editors", "signsoft/jobs"],
    "cardcontrol/params": ["platform/core"],
    "cardcontrol/link": ["platform/io"],
    "cardcontrol": ["cardcontrol/link", "cardcontrol/params", "platform/com"],
    "cardcontrol/ui": ["cardcontrol", "platform/ui"],
    "cardcontrol/module": ["cardcontrol/ui"],
    "configtool/controls": ["platform/ui"],
    # The tool creates the card control by its identifiers only, never linking it.
    "configtool/core": ["cardcontrol/params", "platform/com", "platform/io", "cardcontrol/control_ids.h"],
    "configtool/pages": ["configtool/core", "configtool/controls"],
    "configtool/shell": ["configtool/pages"],
    "testsupport": ["platform/io"],
    "testsupport/sign": ["signsoft/comm", "testsupport"],
    "testsupport/help_viewer": ["platform/ui"],
}
FREE = ("bench", "fuzz", "tools")  # may use any product folder; nothing uses them
SUPPORT = ("testsupport",)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
ANONYMOUS_NAMESPACE = re.compile(r"\bnamespace\s*\{")


def closure(folder):
    seen, todo = set(), [folder]
    while todo:
        for used in USES.get(todo.pop(), []):
            if used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def top(path):
    return path.split("/")[0]


def owner(folder):
    """The product folder a source folder belongs to, and whether it is a tests folder."""
    parts = folder.split("/")
    if "tests" in parts:
        return "/".join(parts[: parts.index("tests")]), True
    return folder, False


def check(root):
    errors = []
    for name in USES:
        if name in closure(name):
            errors.append(f"{name}: its uses lead back to itself")
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        sources = [f for f in filenames if f.endswith((".h", ".cpp"))]
        if rel == "." or not sources:
            continue
        folder, is_test = owner(rel)
        free = top(rel) in FREE
        if not free and folder not in USES:
            errors.append(f"{rel}: folder missing from the layout table in tools/check_layout.py")
            continue
        allowed = set() if free else closure(folder) | {folder}
        for source in sources:
            text = open(os.path.join(dirpath, source), encoding="utf-8", errors="replace").read()
            if source.endswith(".h") and ANONYMOUS_NAMESPACE.search(COMMENT.sub(" ", text)):
                errors.append(f"{rel}/{source}: an anonymous namespace in a header")
            for included in INCLUDE.findall(text):
                target_dir = os.path.dirname(included)
                if not target_dir or not os.path.exists(os.path.join(root, included)):
                    continue  # same folder, or a generated or system header
                target, target_is_test = owner(target_dir)
                if included in allowed:
                    continue
                if free:
                    ok = top(target) not in FREE or target_dir == rel or top(target) == top(rel)
                elif is_test or top(folder) in SUPPORT:
                    ok = target in allowed or target == folder or top(target) in SUPPORT
                else:
                    ok = (target in allowed and not target_is_test) or target_dir == rel
                if not ok:
                    errors.append(f"{rel}/{source}: includes {included}, which {folder} may not use")
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    errors = check(os.path.abspath(root))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} fault(s) against the layout")
        return 1
    print("includes follow the layout; no header holds an anonymous namespace")
    return 0


if __name__ == "__main__":
    sys.exit(main())
