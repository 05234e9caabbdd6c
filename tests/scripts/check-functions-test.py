#!/usr/bin/env python3
"""The check of the back end's functions: the tree as it is passes, and each row's one file, alone in a
tree of its own, passes or fails with exactly the row's report lines."""

import os
import subprocess
import sys
import tempfile

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(SOURCE_ROOT, "scripts", "check-functions")


def function(name, length):
    """A function whose body, from the line of its opening brace to its closing brace, has length lines."""
    return f"void {name}() {{\n" + "  Step();\n" * (length - 2) + "}\n"


def handler(name, *conditions):
    """A request handler (a member of TWebLive) that tests each condition in turn."""
    tests = "".join(f"  if ({condition}) return Reply();\n" for condition in conditions)
    return f"TWebResponse TWebLive::{name}(TWebRequest& request) {{\n" + tests + "  return Refused();\n}\n"


CHAIN = ['store == "a"', 'store == "b"', 'store == "c"', 'store == "d"']
LONG = "(151 lines, at most 150: split it by phase, or make its cases data)"
FOUR = "compared with 4 texts, at most 3: look the text up in a table)"

# One row per case: its name, the file below BackendLib/, the file's text, and the check's report
# lines (none: the tree passes).
CASES = [
    ("a function of 150 lines", "test/UProbe.cpp", function("Probe", 150), []),
    ("a function of 151 lines in the built-in suite", "test/UProbe.cpp", function("Probe", 151),
     [f"BackendLib/test/UProbe.cpp:1: Probe {LONG}"]),
    ("a function of 151 lines in the product, after another", "ukiv/UProbe.cpp",
     function("Short", 3) + function("Probe", 151), [f"BackendLib/ukiv/UProbe.cpp:4: Probe {LONG}"]),
    ("a handler of weblive/ with a chain of four", "weblive/UWebLiveProbe.cpp", handler("HandleProbe", *CHAIN),
     [f"BackendLib/weblive/UWebLiveProbe.cpp:1: TWebLive::HandleProbe (store {FOUR}"]),
    ("a handler of application/requests/ with a chain of four", "application/requests/UProbe.cpp",
     handler("HandleProbe", *CHAIN),
     [f"BackendLib/application/requests/UProbe.cpp:1: TWebLive::HandleProbe (store {FOUR}"]),
    ("a handler of superadmin/ with a chain of four", "superadmin/UProbe.cpp", handler("HandleProbe", *CHAIN),
     [f"BackendLib/superadmin/UProbe.cpp:1: TWebLive::HandleProbe (store {FOUR}"]),
    ("a chain of three", "weblive/UWebLiveProbe.cpp", handler("HandleProbe", *CHAIN[:3]), []),
    ("four comparisons of two variables", "weblive/UWebLiveProbe.cpp",
     handler("HandleProbe", 'store == "a"', 'store == "b"', 'task == "c"', 'task == "d"'), []),
    ("one chain of four in one condition, != and the text on the left counting", "weblive/UWebLiveProbe.cpp",
     handler("HandleProbe", 'store == "a" || "b" == store', 'store != "c" && store != "d"'),
     [f"BackendLib/weblive/UWebLiveProbe.cpp:1: TWebLive::HandleProbe (store {FOUR}"]),
    ("a call compared four times", "weblive/UWebLiveProbe.cpp",
     handler("HandleProbe", *[f'RequestParameter(request.Params, "task") == "{t}"' for t in "abcd"]),
     [f'BackendLib/weblive/UWebLiveProbe.cpp:1: TWebLive::HandleProbe (RequestParameter(request.Params,"task") '
      f"{FOUR}"]),
    ("members compared four times", "weblive/UWebLiveProbe.cpp",
     handler("HandleProbe", *[f'request.State->Kind == "{t}"' for t in "abcd"]),
     [f"BackendLib/weblive/UWebLiveProbe.cpp:1: TWebLive::HandleProbe (request.State->Kind {FOUR}"]),
    ("a chain of four in a function that handles no request", "weblive/UWebLiveProbe.cpp",
     handler("Probe", *CHAIN), []),
    ("a handler with a chain of four outside the request folders", "controls/UProbe.cpp",
     handler("HandleProbe", *CHAIN), []),
    ("a chain of four in comments and texts", "weblive/UWebLiveProbe.cpp",
     handler("HandleProbe", 'store == "a"', 'Same("store == \\"b\\"") /* store == "c" */', 'Same("x") // store == "d"'),
     []),
]


def run(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


def main():
    failures = []
    status, output = run(SOURCE_ROOT)
    if status != 0:
        failures.append("the tree as it is: " + "\n".join(output))
    for name, path, text, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            full = os.path.join(root, "BackendLib", path)
            os.makedirs(os.path.dirname(full))
            with open(full, "w", encoding="utf-8") as file:
                file.write(text)
            status, output = run(root)
        if expected:
            want_status, want = 1, expected + [f"check-functions: {len(expected)} violation(s)"]
        else:
            want_status, want = 0, None
        if status != want_status or (want is not None and output != want) or (
                want is None and not (len(output) == 1 and output[0].endswith("rules hold"))):
            failures.append(f"{name}: expected status {want_status} and {want or 'rules hold'}, got status {status}: "
                            + "\n".join(output))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print(f"check-functions-test: {len(failures)} failure(s)")
        return 1
    print(f"check-functions-test: {len(CASES) + 1} cases pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
