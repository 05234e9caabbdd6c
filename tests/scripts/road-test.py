#!/usr/bin/env python3
"""An application's road from its designer to an organisation's end user, on an installation that
scripts/make-installation made from the built program (the first argument) and with the real data server:
the designer builds a chart over an uploaded log; the data server generates the workspace application's
caches as the designer's organisation; the application is committed, released and activated; the data
server generates the organisation's instance; the organisation's end user opens the instance the
organisation's index names and reads the chart. The counts are checked against the log the test wrote."""

import collections
import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TREE, "scripts"))
import weblive  # noqa: E402


def load(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    spec = importlib.util.spec_from_loader(name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


# The set-up scripts' test (fresh folders, the scripts run as a new user runs them) and the demo's client
# steps (items, metrics, the chart's rows).
setup_tests = load("setup_tests", os.path.join(HERE, "demo-test.py"))
demo = load("demo", os.path.join(TREE, "scripts", "demo"))

SUPERADMIN = "designer"
ORGANISATION = "ACME"
END_USER = "bob"
PASSWORDS = "designer-pass\nbob-pass\n"
APPLICATION = "p2p"
ENVIRONMENT = "prod"
LOG = b"Region,Amount\nNorth,10\nSouth,20\nNorth,30\nEast,5\nNorth,1\n"
# Events and the sum of the amounts per region of LOG.
EXPECTED = {"North": (3, 41.0), "South": (1, 20.0), "East": (1, 5.0)}
# What the data server warns of in a development build, which the test program is, and the parent's line that
# passes its child's on.
DEVELOPMENT_WARNINGS = ("Warning: ignoring buildver for dev: ", "Warning: using dev version for dataserver.",
                        "Warning: ignoring instance buildver for dev cache generation: ",
                        "Warning: Instance: Dataserver reported warnings.")


class Road(setup_tests.Fresh):
    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.folder, "inst")
        made = setup_tests.run("make-installation", [self.root, "--superadmin", SUPERADMIN, "--organisation",
                                                     ORGANISATION, "--user", END_USER], stdin=PASSWORDS)
        self.assertEqual(made.returncode, 0, made.stdout)
        self.workspace = weblive.hex_login(SUPERADMIN) + "/" + APPLICATION

    def session(self):
        session = weblive.Session(os.path.join(self.root, "bin", "Lumora"), os.path.join(self.folder, "stderr.txt"))
        self.addCleanup(session.kill)
        weblive.expect_data(session, "the identifier seed", weblive.seed_request())
        return demo.Demo(self.folder, session)

    def close(self, d):
        self.assertEqual(d.s.close(), 0, self.stderr())

    def stderr(self):
        with open(os.path.join(self.folder, "stderr.txt"), encoding="utf-8", errors="replace") as file:
            return file.read()

    def dataserver(self, *args):
        """The data server's run in the installation; its exit code and standard error."""
        env = dict(os.environ)
        env.pop("LUMORA_LOGDIR", None)
        # The low-disk warning speaks of the machine, not of the road: the installation stands on a roomy disk.
        env.setdefault("LUMORA_TEST_VOLUME_SPACE", str(64 << 30) + "," + str(64 << 30))
        run = subprocess.run([os.path.join(self.root, "bin", "Lumora"), "-dataserver", *args], cwd=self.root, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             timeout=600)
        return run.returncode, run.stderr

    def assert_clean_run(self, code, err):
        """A run that ended well: with only the development build's warnings, when it warned at all."""
        warnings = [line for line in err.splitlines()
                    if line.startswith("Warning: ") and not line.startswith(DEVELOPMENT_WARNINGS)]
        self.assertEqual(warnings, [], err)
        self.assertIn(code, (0, 99), err)
        self.assertNotIn("Error: ", err)

    def design(self, d, build=""):
        """The designer's workspace on a local remote with the application, its table over the uploaded LOG, a
        metric and a dashboard with a bar chart of events and amounts by region; saved. The item ids of the
        table, the dashboard and the chart."""
        d.data("the designer's login", {"type": "login", "task": "superadmin", "username": SUPERADMIN,
                                        "pass": PASSWORDS.split("\n")[0], "clientaddress": "127.0.0.1"})
        console = {"type": "superadmin", "subtype": "workspace"}
        d.data("the workspace", {**console, "task": "createApp", "appName": APPLICATION,
                                 "remote": "lulocal:remotes/p2p.git", "templateName": "lu-dummy:"})
        d.data("the application file", {**console, "task": "newProject", "wsname": self.workspace, "item": "{}",
                                         "file": APPLICATION, "code": APPLICATION, "name": "Purchase to pay"})
        d.data("the application settings", {**console, "task": "newapplicationsettings", "wsname": self.workspace})
        if build:
            d.data("the workspace's build", {**console, "task": "setBuild", "wsname": self.workspace, "build": build})
        d.data("the tab's workspace", {"type": ".init", "workspace": self.workspace, "designer": "true"})
        d.data("the application", {"type": ".configure", "app": APPLICATION})
        table = d.data("the upload", {"type": "UploadDataFile"}, upload=("events.csv", LOG))["itemid"]
        d.data("the load", {"type": "ReloadData", "item": demo.item(table, "table")})
        attributes = self.attributes(d)
        metric = d.metric(attributes["Amount"], "Events", "count(records)", [("Amount", "sum(records.Amount)")])
        navigation = d.data("the navigation", {"type": "groupedstore", "storeid": "navlist", "task": "getAllList"})
        tab = next(e for e in navigation if e.get("type") == "niDashboardTab")
        d.data("a new dashboard", {"type": "groupedstore", "storeid": "navlist", "task": "new",
                                   "newtype": "niDashboard", "info": table,
                                   "parent": json.dumps({"nodeid": tab["nodeid"], "parentid": tab["parentid"],
                                                         "itemid": tab["itemid"], "type": "navinfogroup"})})
        items = d.dashboard_items()
        board = [e for e in items if e.get("type") == "niDashboard"][-1]["itemid"]
        chart = [e for e in items if e.get("type") == "dashel"][-1]["itemid"]
        settings = d.object_of("the chart", chart, "dashel")
        settings["Settings"]["XAxisAttribute"] = attributes["Region"]
        settings["Settings"]["YAxisAttribute"] = metric
        d.write_object("the chart by region", chart, "dashel", settings)
        d.data("the dashboard", {"type": "changeDashboard", "dashboard": board})
        self.assertEqual(d.chart_rows(chart), EXPECTED)
        d.data("the save", {"type": "UpdateProject"})
        return table, board, chart

    def attributes(self, d):
        tree = d.data("the table tree", {"type": "groupedstore", "storeid": "attrlist", "task": "getAllList"})
        return {demo.key_of(e.get("name")): e["itemid"] for e in tree
                if e.get("type") == "attribute" and e.get("parentid") != "-1" and e.get("itemid")}

    def test_a_workspace_application_gets_its_caches_as_the_designers_organisation(self):
        d = self.session()
        self.design(d)
        self.close(d)
        cache = os.path.join(self.root, "datax", "_org", "_designer", self.workspace, APPLICATION, "p2p.lup.cache")
        os.remove(cache)
        # A run without "o" and one with "o=_org" open the application as the organisation with the empty code,
        # whose data folder holds the designer's upload.
        for name, args in (("without o", []), ("o=_org", ["o=_org"])):
            with self.subTest(name):
                code, err = self.dataserver("-workspace", self.workspace, "", "-ccdb", "app=" + APPLICATION,
                                            "refreshluncaches=true", *args)
                self.assert_clean_run(code, err)
                self.assertTrue(os.path.isfile(cache), err)
                os.remove(cache)

    def test_an_end_user_reads_the_chart_of_the_instance_the_data_server_made(self):
        with open(os.path.join(self.root, "databases", "ServerSettings.json"), encoding="utf-8") as file:
            settings = json.load(file)
        settings["Environments"] = [ENVIRONMENT]
        with open(os.path.join(self.root, "databases", "ServerSettings.json"), "w", encoding="utf-8") as file:
            json.dump(settings, file)

        d = self.session()
        table, board, chart = self.design(d, build="b1")
        # The organisations' data: the same log in the server data folder, which the table reads from now on.
        # A file item names its folder, here the server data folder itself.
        d.data("the log uploaded", {"type": "superadmin", "subtype": "serverdatafiles", "task": "uploadfile",
                                    "overwrite": "confirm",
                                    "item": json.dumps({"basepath": "", "name": "events.csv", "type": "file"})},
               upload=("events.csv", LOG))
        source = d.object_of("the table", table, "table")
        source["TableScope"] = "2"
        source["DataSource"]["LumoraTextReaderParameters"]["SourceFilename"] = "events.csv"
        d.write_object("the table on the server's log", table, "table", source)
        d.data("the load from the server", {"type": "ReloadData", "item": demo.item(table, "table")})
        self.assertEqual(d.chart_rows(chart), EXPECTED)
        d.data("the save", {"type": "UpdateProject"})

        console = {"type": "superadmin", "subtype": "workspace"}
        d.data("the commit", {**console, "task": "git-commit", "name": self.workspace, "message": "The chart"})
        d.data("the release", {**console, "task": "git-createNewApplicationRelease", "name": self.workspace,
                               "tagname": "v1"})
        releases = {"type": "superadmin", "subtype": "localApplicationReleases"}
        listed = d.data("the releases", {**releases, "task": "getInfo"})["localApplicationReleases"]
        self.assertEqual([r["release_name"] for r in listed], [APPLICATION + "/v1"])
        activation = {**releases, "task": "activateApplicationRelease", "envname": ENVIRONMENT,
                      "tagid": listed[0]["nodeid"]}
        preview = d.data("the activation's preview", activation)
        self.assertEqual(list(preview["newmods"]), [APPLICATION])
        # The new application for every organisation and its users, as the console's activation page sends it.
        created = {APPLICATION: {"id": "<create>:" + APPLICATION, "code": APPLICATION, "name": "Purchase to pay",
                                 "config": APPLICATION + ".lup", "auth": "org+user", "active": "true"}}
        self.assertEqual(d.data("the activation", {**activation, "newdata": json.dumps(created),
                                                   "verify": preview["verify"]}), {"success": True})
        self.close(d)
        code, err = self.dataserver("-env", ENVIRONMENT, "-ccdb", "o=" + ORGANISATION, "app=" + APPLICATION,
                                    "refreshluncaches=true")
        self.assert_clean_run(code, err)
        organisation = os.path.join(self.root, "datax", "_instances", ENVIRONMENT, ORGANISATION) + "/"
        index = organisation_index(organisation)
        instance = index.get("instance-" + APPLICATION, "")
        # The run's id, then the module's folder.
        self.assertRegex(instance, r"^[0-9]{8}-[0-9]+/p2p\.[A-Za-z0-9]+/$", index)

        d = self.session()
        d.data("the instance's tab", {"type": ".init", "environment": ENVIRONMENT, "instance": instance,
                                      "orgcode": ORGANISATION})
        accepted = d.data("the end user's login", {"type": "login", "task": "enduser", "orgcode": ORGANISATION,
                                                   "login": END_USER, "pass": PASSWORDS.split("\n")[1],
                                                   "clientaddress": "127.0.0.1"})
        self.assertEqual(accepted, {"success": True})
        opened = d.data("the application", {"type": ".configure", "app": APPLICATION})
        self.assertEqual(opened.get("code"), APPLICATION)
        d.data("the dashboard", {"type": "changeDashboard", "dashboard": board})
        self.assertEqual(d.chart_rows(chart), EXPECTED)
        self.close(d)


def organisation_index(folder):
    """The organisation's index: a marked JSON family, whose one marker "<version>.index.marker" names the
    current version's file "<version>.index.json"."""
    markers = [n for n in os.listdir(folder) if n.endswith(".index.marker") and not n.startswith("create.")]
    if len(markers) != 1:
        return {"markers": markers}
    with open(os.path.join(folder, markers[0][:-len(".marker")] + ".json"), encoding="utf-8") as file:
        return json.load(file)


if __name__ == "__main__":
    setup_tests.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
