#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds ARCHITECTURE.md to the tree: every folder with code in it is named there, and every
namespace a folder's C++ files open is named in that folder's row of the table of folders
(or the row of the nearest folder above it). New folders and namespaces then fail here, with
what is missing, until the map says where they are."""

import os
import re
import sys
from pathlib import Path

# Folders that hold no code of the project's own.
SKIPPED = {".git", "build", "node_modules", "__pycache__", "corpus"}
CODE_SUFFIXES = {".cpp", ".h", ".py", ".qml", ".sh", ".cmake", ".in", ".js", ".html", ".css"}
# Namespaces that say nothing of their own: the project's root, implementation details, and a
# library's own namespace opened to teach it a type.
NOT_NAMED = {"corvane", "detail", "pybind11"}

NAMESPACE = re.compile(r"^\s*namespace\s+([A-Za-z_][A-Za-z0-9_:]*)\s*\{", re.MULTILINE)


def code_folders(root: Path) -> list[str]:
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith("."))
        here = Path(folder)
        if "CMakeCache.txt" in files:  # a build tree, wherever it lies (a packager's obj-*/)
            dirs[:] = []
            continue
        if here == root:
            continue
        if any(
            Path(f).suffix in CODE_SUFFIXES
            or f == "CMakeLists.txt"
            or os.access(here / f, os.X_OK)
            for f in files
        ):
            found.append(here.relative_to(root).as_posix())
    return found


def namespaces(root: Path, folder: str) -> dict[str, str]:
    """Each namespace named by the folder's own C++ files, with the first file naming it."""
    named: dict[str, str] = {}
    for path in sorted((root / folder).iterdir()):
        if path.suffix not in (".cpp", ".h"):
            continue
        for qualified in NAMESPACE.findall(path.read_text(encoding="utf-8")):
            for name in qualified.split("::"):
                if name not in NOT_NAMED:
                    named.setdefault(name, path.relative_to(root).as_posix())
    return named


def folder_rows(text: str) -> dict[str, str]:
    """The table of folders: each folder its first cell names, with its row."""
    rows: dict[str, str] = {}
    for line in text.splitlines():
        if not line.startswith("| `"):
            continue
        first = line.split("|")[1]
        for folder in re.findall(r"`([^`]+)/`", first):
            rows[folder] = line
    return rows


def mentions(text: str, folder: str) -> bool:
    return re.search(r"`" + re.escape(folder) + r"/", text) is not None


def main() -> int:
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    text = (root / "ARCHITECTURE.md").read_text(encoding="utf-8")
    rows = folder_rows(text)
    missing = []
    for folder in code_folders(root):
        if not mentions(text, folder):
            missing.append(f"the folder `{folder}/` is not named")
        owner = folder
        while owner not in rows and "/" in owner:
            owner = owner.rsplit("/", 1)[0]
        if owner not in rows:
            missing.append(f"the folder `{folder}/` has no row in the table of folders")
            continue
        for name, where in namespaces(root, folder).items():
            spans = re.findall(r"`([^`]*)`", rows[owner])
            if not any(re.search(r"\b" + re.escape(name) + r"\b", span) for span in spans):
                missing.append(
                    f"the namespace `{name}` ({where}) is not named in the row of `{owner}/`"
                )
    for line in missing:
        print(f"ARCHITECTURE.md: {line}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
