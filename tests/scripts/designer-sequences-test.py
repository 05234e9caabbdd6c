#!/usr/bin/env python3
"""A designer's session on an installation that scripts/make-installation made, against the built program
(the first argument): the refused edits of the navigation leave the session working, and it saves."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TREE, "scripts"))
import weblive  # noqa: E402

PROGRAM = None
PASSWORD = "designer-pass"
APPLICATION = "p2p"


def item(uid, kind):
    return json.dumps({"itemid": uid, "type": kind})


class DesignerSession(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lumora_designer_test_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.root = os.path.join(self.folder, "inst")
        env = dict(os.environ, LUMORA_PROGRAM=PROGRAM)
        env.pop("LUMORA_LOGDIR", None)
        made = subprocess.run([sys.executable, os.path.join(TREE, "scripts", "make-installation"), self.root,
                               "--superadmin", "ann"], input=PASSWORD + "\n", stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, env=env, timeout=600)
        self.assertEqual(made.returncode, 0, made.stdout)
        self.env = dict(os.environ)
        self.env.pop("LUMORA_LOGDIR", None)
        self.session = weblive.Session(os.path.join(self.root, "bin", "Lumora"),
                                       os.path.join(self.folder, "stderr.txt"), env=self.env)
        self.addCleanup(self.session.kill)
        self.data("the identifier seed", weblive.seed_request())
        self.data("the login", {"type": "login", "task": "superadmin", "username": "ann", "pass": PASSWORD,
                                "clientaddress": "127.0.0.1"})
        console = {"type": "superadmin", "subtype": "workspace"}
        self.data("a workspace", {**console, "task": "createApp", "appName": "ws", "remote": "lu-dummy:",
                                  "templateName": "lu-dummy:"})
        self.workspace = weblive.hex_login("ann") + "/ws"
        self.data("the application", {**console, "task": "newProject", "wsname": self.workspace, "item": "{}",
                                      "file": APPLICATION, "code": APPLICATION, "name": "Purchase to pay"})
        self.data("the settings", {**console, "task": "newapplicationsettings", "wsname": self.workspace})
        self.data("the tab", {"type": ".init", "workspace": self.workspace, "designer": "true"})
        self.data("the opening", {"type": ".configure", "app": APPLICATION})

    def data(self, step, params):
        return weblive.expect_data(self.session, step, params)

    def error(self, step, params):
        reply = self.session.request(params)
        self.assertEqual(reply.content_type, "application/json", step)
        answer = reply.json()
        self.assertIn("error", answer, f"{step}: {reply.text()[:500]}")
        return answer["error"]

    def navigation(self):
        return self.data("the navigation", {"type": "groupedstore", "storeid": "navlist", "task": "getAllList"})

    def test_refused_navigation_edits_leave_the_session_working_and_saving(self):
        before = self.navigation()
        nodes = {e["type"]: e for e in before if e.get("type") in ("niDashboardMenu", "niDashboardTab", "niDashboard")}
        self.assertEqual(sorted(nodes), ["niDashboard", "niDashboardMenu", "niDashboardTab"], before)
        for kind, entry in nodes.items():
            with self.subTest(kind):
                listed = item(entry["itemid"], "niDashboard" if kind == "niDashboard" else "navinfogroup")
                shown = self.data("the object", {"type": "GetSerializableInfo", "item": listed})
                self.assertIn("Its UID cannot be changed",
                              self.error("an empty object", {"type": "SetSerializableInfo", "item": listed,
                                                             "data": "{}"}))
                self.assertEqual(self.data("the object again", {"type": "GetSerializableInfo", "item": listed}),
                                 shown)
        gone = "00000000000000770000000000000077"
        self.assertEqual(
            self.error("the rename of a group that is gone",
                       {"type": "groupedstore", "storeid": "navlist", "task": "rename", "newname": "x",
                        "item": item(gone, "navinfogroup")}),
            f"Unable to rename {gone}: the navigation has no menu, tab or dashboard with this UID.")
        self.assertEqual(self.navigation(), before)
        self.data("the dashboard", {"type": "changeDashboard", "dashboard": nodes["niDashboard"]["itemid"]})
        self.assertEqual(self.data("the save", {"type": "UpdateProject"}), {"success": True, "numcommits": 0})
        self.assertEqual(self.session.close(), 0)

        # A new session opens what was saved, with the navigation's UIDs.
        again = weblive.Session(os.path.join(self.root, "bin", "Lumora"), os.path.join(self.folder, "stderr.txt"),
                                env=self.env)
        self.addCleanup(again.kill)
        self.session = again
        self.data("the identifier seed", weblive.seed_request())
        self.data("the login", {"type": "login", "task": "superadmin", "username": "ann", "pass": PASSWORD,
                                "clientaddress": "127.0.0.1"})
        self.data("the tab", {"type": ".init", "workspace": self.workspace, "designer": "true"})
        self.data("the opening", {"type": ".configure", "app": APPLICATION})
        self.assertEqual(sorted(e.get("itemid", "") for e in self.navigation()),
                         sorted(e.get("itemid", "") for e in before))
        self.assertEqual(again.close(), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
