#!/usr/bin/python3
"""Compiler launcher that compiles a C++ source to assembly and keeps one of
two disjoint halves of its functions.

    split_functions.py --half main|rest --drop PREFIX... --nm NM --forbid TEXT... -- COMPILER ARGS...

The Windows linker keeps every function of an object whose unwind table it
keeps, which is all of them, so --gc-sections cannot drop a library's
unused functions. This launcher drops them before the assembler: "main"
is the object without the functions (and the vtables and type data) whose
names begin with a --drop prefix, "rest" the object with only those (and the
local helpers, which may be in both). Linking both gives the whole
library; a program that links only "main" and calls a dropped function
does not link. With --forbid, "main" may have no undefined symbol that
holds one of them (checked with NM).
"""

import argparse
import os
import re
import subprocess
import sys

LABEL = re.compile(r"^(L\w+):")
LOCAL_REF = re.compile(r"\.long\s+(L\d+)\b")
DEF = re.compile(r"^\s*\.def\s+([^;\s]+);")
SECTION = re.compile(r"^\s*\.(section\s+([^,\s]+)|text\b|data\b|bss\b)")


def chunks(lines):
    """(section name, lines) for each run of lines under one section directive."""
    name, current = "", []
    for line in lines:
        match = SECTION.match(line)
        if match:
            yield name, current
            name, current = match.group(2) or "." + match.group(1), []
        current.append(line)
    yield name, current


def symbol_of(section):
    """The mangled name a section holds, type data and vtables as their class."""
    suffix = section.split("$", 1)[1] if "$" in section else ""
    type_data = re.match(r"_ZT[VIST](N.*)", suffix)
    return "_Z" + type_data.group(1) if type_data else suffix


def split(text, drop, half):
    # A section may be resumed after another (its exception table): its
    # first run of lines, where its symbol is defined, decides for all.
    decided, fate, owner_kept = [], {}, True
    for name, lines in chunks(text.splitlines(keepends=True)):
        if name == ".gcc_except_table":
            # An exception table belongs to the function just before it.
            keep = owner_kept
        elif name == ".rdata":
            keep = None  # literals and jump tables: decided below
        elif name in fate:
            keep = fate[name]
        else:
            dropped = "$" in name and bool(drop.match(symbol_of(name)))
            if half == "main":
                keep = not dropped
            else:
                shared = not any(l.lstrip().startswith(".globl") for l in lines)
                linkonce = any(l.strip().startswith(".linkonce") for l in lines)
                keep = dropped or shared or linkonce or not name
            fate[name] = keep
        if name.startswith(".text"):
            owner_kept = keep
        decided.append((keep, lines))
    # The shared read-only data stays, but for a jump table into code that
    # went: it refers to local labels that no longer exist.
    labels = set(m.group(1) for keep, lines in decided if keep for l in lines
                 for m in [LABEL.match(l)] if m)
    kept = []
    for keep, lines in decided:
        if keep is None:
            keep = all(ref in labels for l in lines for ref in LOCAL_REF.findall(l))
        if keep:
            kept.extend(lines)
    # The compiler declares every function it calls at the end (.def): a
    # declaration that nothing kept uses would still ask the linker for it.
    used = set(re.findall(r"[\w.$@?]+", "".join(l for l in kept if not DEF.match(l))))
    return "".join(l for l in kept if not DEF.match(l) or DEF.match(l).group(1) in used)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--half", choices=("main", "rest"), required=True)
    parser.add_argument("--drop", action="append", required=True)
    parser.add_argument("--nm")
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if "-c" not in command or "-o" not in command:
        return subprocess.call(command)
    output = command[command.index("-o") + 1]
    assembly = output + ".s"
    to_assembly = [a if a != "-c" else "-S" for a in command]
    to_assembly[to_assembly.index("-o") + 1] = assembly
    if subprocess.call(to_assembly):
        return 1
    drop = re.compile("|".join(re.escape(d) for d in options.drop))
    with open(assembly) as f:
        text = split(f.read(), drop, options.half)
    with open(assembly, "w") as f:
        f.write(text)
    # Only the compiler's own options: no dependency file from the assembler.
    compiler = [command[0]] + [a for a in command[1:] if a.startswith(("-m", "-f"))]
    if subprocess.call(compiler + ["-c", "-x", "assembler", assembly, "-o", output]):
        return 1
    os.remove(assembly)
    if options.half == "main" and options.forbid:
        undefined = subprocess.run([options.nm, "-u", output], capture_output=True, text=True,
                                   check=True).stdout
        found = [l.split()[-1] for l in undefined.splitlines()
                 if any(name in l for name in options.forbid)]
        if found:
            print("%s still refers to: %s" % (output, " ".join(found)), file=sys.stderr)
            os.remove(output)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
