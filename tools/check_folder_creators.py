#!/usr/bin/env python3
"""Fails when a source of the programs, the card library or the platform calls a folder
creator that the table below does not list (or not as often), or the table lists a call that
is gone, or names a row that the saved-files table lacks.

A folder creator makes a folder, or reaches one to make entries in: ForceDirectories,
CreateFolders, OpenFolder, OpenFolderEntry, CreatePrivateTempFolder, the configuration tool's
MakeToolFolder and DataFolderRefusal, mkdir, mkdirat, mkdtemp, create_directory(ies), mkpath.
Its refusal must stop what depends on it and reach the user. Each caller is listed with the
rows of the saved-files table (tools/tests/saved_files_test.cpp, EntryWriters) that try it
where another user made its folder in advance or planted a link there, which fail when the
caller drops the refusal; or with why it needs none. ForceDirectories' result cannot be
dropped ([[nodiscard]]).

Only .cpp files are read (comments left out); the creators' own sources are listed too.

Run from anywhere: check_folder_creators.py [repository root]
"""
import os
import re
import sys

CREATORS = re.compile(
    r"\b(ForceDirectories|CreateFolders|OpenFolderEntry|OpenFolder|CreatePrivateTempFolder|MakeToolFolder|"
    r"DataFolderRefusal|mkdirat|mkdir|mkdtemp|create_directories|create_directory|mkpath)\s*\(")

FOLDERS = ["platform", "signsoft", "configtool", "cardcontrol"]

# file: ({creator: calls}, rows of the saved-files table, or why none is needed)
CALLERS = {
    "platform/core/paths.cpp": (
        {"OpenFolder": 2, "CreatePrivateTempFolder": 1, "mkdirat": 3, "ForceDirectories": 1, "CreateFolders": 1,
         "OpenFolderEntry": 2},
        "the creators themselves and the user's runtime folders, tried by platform/core's tests"),
    "platform/core/leftovers.cpp": (
        {"CreatePrivateTempFolder": 1},
        "a private folder held live in the temporary folder, under a random name: a refusal raises"),
    "platform/core/user_lock.cpp": (
        {"OpenFolder": 1},
        "a runtime folder already made and checked, opened only to keep cleaners out: without it the "
        "lock is still taken, and a refused folder is refused again by the lock file's own walk"),
    "platform/core/resolved_path.cpp": (
        {"mkdirat": 1, "CreateFolders": 1, "OpenFolder": 1, "OpenFolderEntry": 1},
        "the creators themselves, tried by platform/core's tests"),
    "platform/core/registry.cpp": ({"CreateFolders": 1}, ["the registry store's folder"]),
    "platform/ui/print_job.cpp": ({"OpenFolderEntry": 1}, ["print to a PDF file"]),
    "signsoft/jobs/address_book.cpp": ({"CreateFolders": 1}, ["the address book's folder"]),
    "signsoft/shell/install_font_list.cpp": (
        {"CreateFolders": 2}, ["the font list's folder", "a font copied into the font folder"]),
    "signsoft/shell/font_installer.cpp": ({"ForceDirectories": 1}, ["the font installer's folder"]),
    "signsoft/shell/desktop_file_types.cpp": (
        {"CreateFolders": 2, "OpenFolder": 1}, ["the desktop's file type folders", "the desktop's settings folder"]),
    "signsoft/comm/tcp_box_settings.cpp": ({"CreateFolders": 1}, ["the TCP box credential"]),
    "configtool/core/tool_folders.cpp": (
        {"DataFolderRefusal": 1, "MakeToolFolder": 2, "CreateFolders": 1},
        ["the configuration tool's data folder", "the configuration tool's language folder"]),
    "configtool/core/tool_settings.cpp": ({"DataFolderRefusal": 4}, ["the configuration tool's data folder"]),
    "configtool/core/language_texts.cpp": (
        {"DataFolderRefusal": 3, "MakeToolFolder": 1}, ["the configuration tool's language folder"]),
    "signsoft/schedule/rdf_sources.cpp": (
        {"OpenFolderEntry": 2, "mkdirat": 1},
        "the schedule's private working folder in the temporary folder: made under a random name, made "
        "again only as the user's own private folder; a refusal raises or reports the copies lost"),
    "signsoft/base/file_routines.cpp": (
        {"OpenFolder": 1}, "a new file under a numbered name in the temporary folder: a refusal raises (the "
        "run's temporary folders are leftovers.cpp's live folders)"),
}


def calls_in(path):
    counts = {}
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            for match in CREATORS.finditer(line.split("//")[0]):
                counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    return counts


def main(root):
    found = {}
    for folder in FOLDERS:
        for here, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d != "tests"]
            for name in files:
                if name.endswith(".cpp"):
                    path = os.path.join(here, name)
                    counts = calls_in(path)
                    if counts:
                        found[os.path.relpath(path, root)] = counts
    with open(os.path.join(root, "tools", "tests", "saved_files_test.cpp"), encoding="utf-8") as table:
        rows = table.read()
    errors = []
    for path, counts in sorted(found.items()):
        if path not in CALLERS:
            errors.append(f"{path}: calls {counts}, and the table does not list it")
        elif CALLERS[path][0] != counts:
            errors.append(f"{path}: calls {counts}, the table lists {CALLERS[path][0]}")
    for path, (_, proof) in sorted(CALLERS.items()):
        if path not in found:
            errors.append(f"{path}: listed, but calls no folder creator")
        if isinstance(proof, list):
            for row in proof:
                if '{"' + row + '",' not in rows:
                    errors.append(f"{path}: the saved-files table has no row \"{row}\"")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
