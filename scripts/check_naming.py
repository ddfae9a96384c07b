#!/usr/bin/env python3
"""Checks the naming rule (the README's "Code style", configured in
.clang-tidy) with clang-tidy's readability-identifier-naming over every C++
file of the project.

Portable files are parsed with the native build's compile commands; files
built only for Windows with the Windows build's, for the mingw-w64 target and
its headers; the fuzz targets, which only the clang fuzz build compiles, with
plain C++20 flags. Headers are checked through the files that include them. The build's own
precompiled headers (GCC's) are left out of the commands; the test files
are parsed with a clang precompiled header of GoogleTest and GoogleMock
instead, which saves about a second of each.
What clang-tidy cannot say (acronyms are words, enumerators that repeat
their type's name) scripts/naming_words.py checks over the same files, next
to clang-tidy. Prints only the findings; exits 1 when there is any.

TAVO_JOBS sets the parallelism (default 2).
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

import naming_words

REPO = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
MINGW_CXX = "x86_64-w64-mingw32-g++-posix"
FINDING = re.compile(r"(warning|error): .*\[(readability-identifier-naming|clang-diagnostic-error)")


def configure(preset):
    subprocess.run(["cmake", "--preset", preset, "--log-level=WARNING"], cwd=REPO, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(REPO, "build", preset)


def compiled_files(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    return {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def without_build_pch(args):
    """The arguments without CMake's precompiled header, which clang cannot
    read when GCC made it."""
    kept = []
    i = 0
    while i < len(args):
        if args[i] == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        if args[i] == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include-pch":
            i += 4
            continue
        if args[i] != "-Winvalid-pch":
            kept.append(args[i])
        i += 1
    return kept


def tidy_database(build_dir):
    """A copy of the build's compile commands for clang-tidy: its folder."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        entry["arguments"] = without_build_pch(arguments(entry))
        entry.pop("command", None)
    folder = os.path.join(build_dir, "naming_check")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return folder


def includes_gtest(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.search(r"#\s*include\s*<g(test/gtest|mock/gmock)\.h>", f.read()) is not None


def gtest_pch(database, test_file):
    """A clang precompiled header of GoogleTest and GoogleMock made with the
    test file's flags, or None when clang cannot make one (then each file
    parses the headers itself, only slower)."""
    with open(os.path.join(database, "compile_commands.json"), encoding="utf-8") as f:
        entry = next(e for e in json.load(f)
                     if os.path.realpath(os.path.join(e["directory"], e["file"])) == test_file)
    args, skip = [], False
    for arg in entry["arguments"][1:]:
        if skip:
            skip = False
        elif arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg.startswith(("-D", "-U")) and not arg[2:].startswith("GTEST"):
            # A macro defined for one test file alone would make the header
            # refuse every other; GoogleTest's own are shared.
            if arg in ("-D", "-U"):
                skip = True
        elif arg not in ("-MD", "-MMD") and os.path.realpath(
                os.path.join(entry["directory"], arg)) != test_file:
            args.append(arg)
    header = os.path.join(database, "gtest_pch.h")
    with open(header, "w", encoding="utf-8") as f:
        f.write("#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n")
    pch = header + ".pch"
    made = subprocess.run(["clang++"] + args + ["-x", "c++-header", header, "-o", pch],
                          cwd=entry["directory"], capture_output=True, text=True)
    return pch if made.returncode == 0 else None


def project_sources():
    listed = subprocess.run(["git", "ls-files", "*.cpp"], cwd=REPO, check=True,
                            capture_output=True, text=True).stdout.split()
    return {os.path.realpath(os.path.join(REPO, f)) for f in listed}


def mingw_arguments():
    """The mingw-w64 C++ library and Windows headers, without GCC's own
    intrinsics headers, which clang cannot parse (it brings its own)."""
    probe = subprocess.run([MINGW_CXX, "-xc++", "-E", "-v", os.devnull], capture_output=True,
                           text=True, check=True)
    lines = probe.stderr.splitlines()
    start = lines.index("#include <...> search starts here:") + 1
    end = lines.index("End of search list.")
    dirs = [line.strip() for line in lines[start:end]]
    dirs = [d for d in dirs if not d.endswith("/include") or "mingw32/include" in d]
    dirs = [d for d in dirs if not d.endswith("include-fixed")]
    args = ["--extra-arg=--target=x86_64-w64-mingw32", "--extra-arg=-nostdinc++"]
    return args + ["--extra-arg=-isystem" + d for d in dirs]


def run_tidy(command):
    result = subprocess.run(command, cwd=REPO, capture_output=True, text=True)
    findings = [line for line in result.stdout.splitlines() if FINDING.search(line)]
    failed = result.returncode != 0 and not findings
    return command[-1] if command[-1] != "--" else command[-2], findings, failed, result


def main():
    jobs = int(os.environ.get("TAVO_JOBS", "2"))
    linux_dir = configure("linux")
    windows_dir = configure("windows")
    sources = project_sources()
    linux_files = compiled_files(linux_dir) & sources
    windows_files = (compiled_files(windows_dir) & sources) - linux_files
    other_files = sources - linux_files - windows_files

    linux_database = tidy_database(linux_dir)
    windows_database = tidy_database(windows_dir)
    linux_tests = {f for f in linux_files if includes_gtest(f)}
    pch = gtest_pch(linux_database, min(linux_tests)) if linux_tests else None
    with_pch = ["--extra-arg=-include-pch", "--extra-arg=" + pch] if pch else []

    base = ["clang-tidy", "--quiet"]
    commands = [
        base + ["-p", linux_database] + (with_pch if f in linux_tests else []) + [f]
        for f in sorted(linux_files)
    ]
    mingw = mingw_arguments()
    commands += [base + ["-p", windows_database] + mingw + [f] for f in sorted(windows_files)]
    commands += [base + [f, "--", "-std=c++20", "-I" + REPO] for f in sorted(other_files)]

    problems = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as words_pool:
        # Mostly reading headers from disk: it overlaps clang-tidy's work.
        words = words_pool.submit(naming_words.find_problems, REPO,
                                  naming_words.default_header_dirs(REPO))
        problems += run_all_tidy(commands, jobs)
        word_findings, _ = words.result()
    for line in word_findings:
        print(line)
    problems += len(word_findings)
    print(f"naming: {len(commands)} files checked, {problems} problems")
    return 1 if problems else 0


def run_all_tidy(commands, jobs):
    problems = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, findings, failed, result in pool.map(run_tidy, commands):
            for line in findings:
                print(line.replace(REPO + "/", ""))
            problems += len(findings)
            if failed:
                problems += 1
                print(f"clang-tidy could not check {os.path.relpath(name, REPO)}:")
                print(result.stdout + result.stderr)
    return problems


if __name__ == "__main__":
    sys.exit(main())
