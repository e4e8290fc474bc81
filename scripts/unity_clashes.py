#!/usr/bin/env python3
"""Lists the file-local free functions that share a name across the sources of one target.

A unity build compiles several sources of a target as one, so that their anonymous namespaces
merge and their static functions meet: two helpers of one name then clash or, worse, become
overloads, and a call may silently pick the other file's function. Every name this lists should
be made specific to its file. Reads the build folder's compile_commands.json (unity or not) and
the sources with universal-ctags.

    scripts/unity_clashes.py build/h         # exit code 1 when a name is shared
    scripts/unity_clashes.py --all build/h   # variables and types too
"""
import collections
import json
import os
import re
import subprocess
import sys

ANON = re.compile(r"__anon[0-9a-f]+$")


def target_sources(build):
    """target -> the .cpp files compiled into it, unity batches opened."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    targets = collections.defaultdict(set)
    for c in commands:
        out = c.get("output") or c["command"].split(" -o ")[1].split()[0]
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m:
            continue
        path = os.path.join(c["directory"], c["file"])
        if re.search(r"/lv_unity/[^/]+/unity_[0-9]+\.cpp$", path):
            for line in open(path):
                inc = re.match(r'#include "([^"]+)"', line)
                if inc:
                    targets[m.group(1)].add(
                        os.path.normpath(os.path.join(os.path.dirname(path), inc.group(1))))
        elif path.endswith(".cpp"):
            targets[m.group(1)].add(os.path.normpath(path))
    return targets


def local_functions(files, kinds):
    """(file, name, line) of the free functions (and with --all, the variables, types and aliases)
    in anonymous namespaces or declared static."""
    out = subprocess.run(
        ["ctags", "--languages=C++", "--kinds-C++=" + kinds, "--fields=+KzZsSeEn",
         "--extras=-q", "--output-format=json", "-f", "-"] + sorted(f for f in files
                                                                   if os.path.exists(f)),
        check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        tag = json.loads(line)
        name = tag["name"]
        if name.startswith("__anon") or "operator" in name or re.fullmatch(r"[A-Z0-9_]+", name):
            continue  # lambdas, macros (TEST...); operators are found by their operands' types
        scope = tag.get("scope", "")
        kind = tag.get("scopeKind", "namespace")
        if kind != "namespace":
            continue
        if ANON.search(scope) or tag.get("file"):
            found.append((tag["path"], name, tag.get("line", 0)))
    return found


USING = re.compile(r"^\s*using\s+(?:::)?((?:\w+::)+)(\w+)\s*;")


def using_declarations(files):
    """(file, name, entity, line) of the using-declarations outside functions and classes, which in a
    unity batch reach the sources after them."""
    found = []
    for path in sorted(files):
        if not os.path.exists(path):
            continue  # generated, not written yet
        with open(path, encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = USING.match(line)
                if m and not line.startswith(" "):
                    scope = m.group(1).removeprefix("lv::")
                    found.append((path, m.group(2), scope + m.group(2), n))
    return found


def header_names(root, kinds):
    """Names of the functions (and with --all, the types and variables) that the project's headers
    declare in named namespaces: a file-local one of such a name hides them from the sources after
    it in a batch."""
    headers = []
    for top, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        headers += [os.path.join(top, n) for n in names if n.endswith(".h")]
    out = subprocess.run(
        ["ctags", "--languages=C++", "--kinds-C++=" + kinds + "p", "--fields=+KzZsSeEn", "--extras=-q",
         "--output-format=json", "-f", "-"] + sorted(headers),
        check=True, capture_output=True, text=True).stdout
    names = {}
    for line in out.splitlines():
        tag = json.loads(line)
        scope = tag.get("scope", "")
        if tag.get("scopeKind", "namespace") == "namespace" and "__anon" not in scope:
            names.setdefault(tag["name"], f"{os.path.relpath(tag['path'])}:{tag.get('line', 0)}")
    return names


def main():
    args = [a for a in sys.argv[1:] if a != "--all"]
    # Functions by default: two of one name may silently become overloads. Variables and types of
    # one name only stop the compiler, which --all lists in one go.
    kinds = "fvcsgtu" if "--all" in sys.argv else "f"
    build = args[0] if args else "build/h"
    shared = 0
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    declared = header_names(root, kinds)
    for target, files in sorted(target_sources(build).items()):
        # name -> what it stands for (a file's own definition, or the entity a using-declaration
        # brings in, which two files may bring in alike) -> its first place
        by_name = collections.defaultdict(dict)
        for path, name, line in local_functions(files, kinds):
            by_name[name].setdefault(path, f"{os.path.relpath(path)}:{line}")
        for path, name, qualified, line in using_declarations(files):
            if path in by_name[name]:
                continue  # one of the file's own names, brought into another scope of it
            # "rubdocs::testing::x" and "testing::x" from inside lv::rubdocs: the same, as far as
            # a text can tell.
            same = [q for q in by_name[name] if isinstance(q, str) and not os.path.isabs(q) and
                    (q.endswith("::" + qualified) or qualified.endswith("::" + q) or q == qualified)]
            if not same:
                by_name[name][qualified] = f"{os.path.relpath(path)}:{line} (using)"
        texts = {}
        for path, name, line in local_functions(files, kinds):
            if name not in declared:
                continue
            call = re.compile(r"(?<![\w.>:])" + re.escape(name) +
                              (r"\s*\(" if kinds == "f" else r"\b"))
            for other in files:
                if other == path or not os.path.exists(other):
                    continue
                if other not in texts:
                    with open(other, encoding="utf-8", errors="replace") as f:
                        texts[other] = f.read()
                if call.search(texts[other]):  # names the header's one, unqualified
                    by_name[name].setdefault(declared[name], declared[name] + " (header, called "
                                             f"in {os.path.relpath(other)})")
                    break
        for name, places in sorted(by_name.items()):
            if len(places) > 1:
                shared += 1
                print(f"{target}: {name}: " + " ".join(sorted(places.values())))
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main())
