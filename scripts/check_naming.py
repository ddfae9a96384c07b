#!/usr/bin/env python3
"""Checks the naming rule (the README's "Code style", configured in
.clang-tidy) with clang-tidy's readability-identifier-naming over every C++
file of the project.

Portable files are parsed with the native build's compile commands; files
built only for Windows with the Windows build's, for the mingw-w64 target and
its headers; the fuzz targets, which only the clang fuzz build compiles, with
plain C++20 flags. Headers are checked through the files that include them.
What clang-tidy cannot say (acronyms are words, enumerators that repeat
their type's name) scripts/naming_words.py checks over the same files, next
to clang-tidy. Prints only the findings; exits 1 when there is any.

TAVO_JOBS sets the parallelism (default 2).
"""

import concurrent.futures
import json
import os
import re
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

    base = ["clang-tidy", "--quiet"]
    commands = [base + ["-p", linux_dir, f] for f in sorted(linux_files)]
    mingw = mingw_arguments()
    commands += [base + ["-p", windows_dir] + mingw + [f] for f in sorted(windows_files)]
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
