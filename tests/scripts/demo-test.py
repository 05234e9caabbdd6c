#!/usr/bin/env python3
"""scripts/make-installation and scripts/demo run as a new user runs them, against the built program
(the first argument), each from a fresh temporary folder: the installation's logins, its refusals, and the
demo's picture, graph and export checked against the event log it wrote."""

import collections
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import struct
import unittest
import zlib

TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TREE, "scripts"))
import weblive  # noqa: E402

PROGRAM = None


def run(script, args, stdin=None, program=None):
    env = dict(os.environ, LUMORA_PROGRAM=program or PROGRAM)
    env.pop("LUMORA_LOGDIR", None)
    return subprocess.run([sys.executable, os.path.join(TREE, "scripts", script)] + args, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, timeout=600)


class Fresh(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lumora_demo_test_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.previous = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, self.previous)

    def login(self, root, params, setup=None):
        session = weblive.Session(os.path.join(root, "bin", "Lumora"), os.path.join(self.folder, "stderr.txt"))
        try:
            weblive.expect_data(session, "the seed", weblive.seed_request())
            if setup:
                weblive.expect_data(session, "the set-up", setup)
            answer = weblive.expect_data(session, "the login", dict(params, type="login", clientaddress="127.0.0.1"))
            self.assertEqual(session.close(), 0)
            return answer
        finally:
            session.kill()


class MakeInstallation(Fresh):
    def test_a_super_administrator_and_an_end_user_log_in(self):
        root = os.path.join(self.folder, "inst")
        made = run("make-installation", [root, "--superadmin", "ann", "--organisation", "org", "--user", "bob"],
                   stdin="first-pass\nsecond-pass\n")
        self.assertEqual(made.returncode, 0, made.stdout)
        self.assertIn(os.path.join(root, "bin", "Lumora") + " -weblive stdio", made.stdout)
        with open(os.path.join(root, "databases", "ServerSettings.json"), encoding="utf-8") as file:
            settings = json.load(file)
        self.assertEqual(settings, {"DefaultEnvironment": "_legacy", "SendTelemetryData": False})
        cases = [
            ("the super administrator", {"task": "superadmin", "username": "ann", "pass": "first-pass"}, None, True),
            ("a wrong password", {"task": "superadmin", "username": "ann", "pass": "second-pass"}, None, False),
            ("the end user", {"task": "enduser", "orgcode": "org", "login": "bob", "pass": "second-pass"},
             {"type": ".init", "workspace": "_none", "orgcode": "org"}, True),
        ]
        for name, params, setup, success in cases:
            with self.subTest(name):
                self.assertEqual(self.login(root, params, setup).get("success"), success)
        # No password reached a log or the databases in clear.
        for folder, _, files in os.walk(root):
            for file in files:
                if file != "Lumora":
                    with open(os.path.join(folder, file), "rb") as f:
                        self.assertNotIn(b"first-pass", f.read(), os.path.join(folder, file))

    def test_refusals_leave_nothing_half_made(self):
        existing = os.path.join(self.folder, "existing")
        self.assertEqual(run("make-installation", [existing], stdin="pw\n").returncode, 0)
        cases = [
            ("an existing installation", [existing], "pw\n", "already holds an installation", existing),
            ("an empty password", [os.path.join(self.folder, "a")], "\n", "password is empty", None),
            ("a missing password file", [os.path.join(self.folder, "b"), "--password-file",
                                         os.path.join(self.folder, "nothing.txt")], "", "cannot read the password",
             None),
            ("a folder that cannot be written", ["/proc/lumora-installation"], "pw\n", "make-installation:", None),
            ("an end user without a password", [os.path.join(self.folder, "c"), "--organisation", "o", "--user", "u"],
             "pw\n", "end user's password is empty", None),
        ]
        for name, args, stdin, message, kept in cases:
            with self.subTest(name):
                refused = run("make-installation", args, stdin=stdin)
                self.assertEqual(refused.returncode, 1, refused.stdout)
                self.assertIn(message, refused.stdout)
                if kept is None:
                    self.assertFalse(os.path.exists(args[0]), args[0])
        self.assertTrue(os.path.isfile(os.path.join(existing, "databases", "superadmin.db")))
        forced = run("make-installation", [existing, "--force", "--superadmin", "other"], stdin="pw2\n")
        self.assertEqual(forced.returncode, 0, forced.stdout)
        self.assertTrue(self.login(existing, {"task": "superadmin", "username": "other", "pass": "pw2"})["success"])


class Demo(Fresh):
    def test_the_demo_writes_the_picture_the_graph_and_the_export_of_the_log(self):
        out = os.path.join(self.folder, "out")
        demo = run("demo", [out, "--cases", "300", "--seed", "7"])
        self.assertEqual(demo.returncode, 0, demo.stdout)
        for text in ("events of 300 cases", "Top variants:", "Selected in the list box: Zürich", "total"):
            self.assertIn(text, demo.stdout)
        with open(os.path.join(out, "events.csv"), newline="", encoding="utf-8") as file:
            log = list(csv.DictReader(file))
        self.assertGreater(len(log), 300)

        for name in ("view-all-regions.png", "view.png"):
            self.assertIn(os.path.join(out, name), demo.stdout)
        with open(os.path.join(out, "view-all-regions.png"), "rb") as file:
            width, height, colours = png_colours(file.read())
        self.assertEqual((width, height), (800, 600))
        # Before the selection every region of the log fills its own area in its own colour.
        regions = len({row["Region"] for row in log})
        areas = [colour for colour, count in colours.items() if count > width * height // 100]
        self.assertGreaterEqual(len(areas), regions, colours.most_common(regions + 1))
        with open(os.path.join(out, "view.png"), "rb") as file:
            width, height, colours = png_colours(file.read())
        self.assertEqual((width, height), (800, 600))
        # The selected region's tiles fill the view in its colour.
        self.assertNotEqual(colours.most_common(1)[0][0], b"\xff\xff\xff", colours.most_common(3))
        with open(os.path.join(out, "process-graph.json"), encoding="utf-8") as file:
            graph = json.load(file)["graph"]
        activities = {row["Activity"] for row in log}
        self.assertEqual({n["name"] for n in graph["nodes"] if n["name"] in activities}, activities)
        selected = [row for row in log if row["Region"] == "Zürich"]
        # The graph shows the selected region's cases.
        self.assertEqual(graph["casenum"], len({row["CaseID"] for row in selected}))
        # Directly-follows pairs of the selected cases, each an edge of the graph.
        follows = set()
        by_case = {}
        for row in selected:
            by_case.setdefault(row["CaseID"], []).append(row["Activity"])
        for path in by_case.values():
            follows |= set(zip(path, path[1:]))
        edges = {(e["tail"], e["head"]) for e in graph["edges"] if "tail" in e and "head" in e}
        self.assertEqual(follows - edges, set())

        with open(os.path.join(out, "export.csv"), encoding="utf-8-sig") as file:
            exported = list(csv.DictReader(file, delimiter=";"))
        self.assertEqual(len(exported), len(selected))
        self.assertEqual(sorted((r["CaseID"], r["Activity"]) for r in exported),
                         sorted((r["CaseID"], r["Activity"]) for r in selected))

    def test_the_demo_names_the_build_when_the_program_is_missing(self):
        missing = run("demo", [os.path.join(self.folder, "out")], program=os.path.join(self.folder, "no", "Lumora"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("scripts/build", missing.stdout)


def png_colours(data):
    """The size of an 8-bit RGB or RGBA PNG and how often each colour occurs."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    at, packed, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        chunk, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if chunk == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (depth, kind)
        elif chunk == b"IDAT":
            packed += body
        at += 12 + length
    raw = zlib.decompress(packed)
    step = 3 if kind == 2 else 4
    stride = width * step
    colours = collections.Counter()
    previous = bytearray(stride)
    for y in range(height):
        kind_of_filter, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind_of_filter == 1:
                line[x] = (line[x] + a) & 255
            elif kind_of_filter == 2:
                line[x] = (line[x] + b) & 255
            elif kind_of_filter == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                nearest = a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c
                line[x] = (line[x] + nearest) & 255
        previous = line
        colours.update(bytes(line[x:x + 3]) for x in range(0, stride, step))
    return width, height, colours


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
