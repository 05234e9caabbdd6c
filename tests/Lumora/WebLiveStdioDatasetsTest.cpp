// The console's data sets through the program's pipe: a super administrator lists the data sets, their
// organisations and users, renames, downloads, uploads (check, then confirm) and deletes a data set,
// and the audit log holds the records of the changes.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lu_test;

using WebLiveStdioDatasets = WebLiveStdioInstallation;

// Runs the super administrator's data set requests against real folders below Root and compares
// both the replies and what is left on disk. Each test lays out its data sets before the server
// starts, logs in, and then sends its steps in a fixed order, since later steps rely on what
// earlier ones changed. The first test carries one data set through rename, download, replacement
// and deletion. The second makes choices through organisation requests and reads them back from
// later replies and from the workspace store.
TEST_F(WebLiveStdioDatasets, ASuperAdministratorManagesTheDatasets) {
  const fs::path datasets = Root / "datax" / "_datasets";
  // The folder has to exist before the server starts: a process without it writes no audit log,
  // and the search at the end would find nothing.
  fs::create_directories(Root / "auditlogs");
  // Where the console keeps the super administrator's stored values.
  fs::create_directories(Root / "workspaces" / "Root");
  // Emptying the organisation table first leaves org1 as its one row, which the exact organisation
  // reply below relies on. User 7 points at that row through organizationID 1, so it is listed
  // under org1.
  WriteAuthenticationDatabase((datasets / "sales" / "authentication.db").string(),
                              "delete from organization;"
                              "insert into organization (id, code, name, dataCheck) values (1, 'org1', 'One', 'x');"
                              "insert into user (id, organizationID, login, name) values (7, 1, 'ann', 'Ann');");
  // A file deeper down, in a cache folder, lets the download check show that nested and cache
  // files go into the archive too.
  fs::create_directories(datasets / "sales" / "org1" / "LUNCache");
  std::ofstream(datasets / "sales" / "org1" / "LUNCache" / "c.bin") << "cache";
  // The upload holds a single file of 4 bytes, "A" and "1" with a newline after each; the page's
  // listing later reports that 4 as the size.
  fs::create_directories(Root / "source" / "org1");
  std::ofstream(Root / "source" / "org1" / "data.csv") << "A\n1\n";
  ZipFolder((Root / "source").string(), (Root / "upload.zip").string());
  const std::string archive = FileText(Root / "upload.zip");

  auto client = Start();
  LogIn(*client);
  client->Request("&type=.init&workspace=_none&tag=t1&");
  const std::string console = "&type=superadmin&";
  const std::string page = console + "subtype=datasets&";
  // The order matters: the rename turns "sales" into "north", so the steps before it name the old
  // data set and those after it the new one. The refused rename tries "a/b" once decoded, and
  // "north" is still there for the upload check, which strips the extension from "north.zip"
  // before it looks for a data set.
  const TExchange listings[] = {
      {"the data sets", console + "task=getAvailableDatasets&workspace=41%2Fws&",
       R"({"data":{"datasets":["sales"],"current":""}})", ""},
      {"the organisations", console + "task=getOrganizations&dataset=sales&workspace=41%2Fws&",
       R"({"data":{"organizations":[{"nodeid":"org1","code":"org1","name":"One","active":true,"dataCheck":"x"}],)"
       R"("current":""}})",
       ""},
      {"the users", console + "task=getOrganizationInfo&dataset=sales&ocode=org1&modcode=&",
       R"({"data":{"users":[{"id":"7","login":"ann","name":"Ann","isadmin":"0","access":"1"}]}})", ""},
      {"a rename", page + "task=rename&item=" + Escaped(R"({"name":"sales"})") + "&newname=north&",
       R"({"data":{"success":true}})", ""},
      {"a rename into a folder", page + "task=rename&item=" + Escaped(R"({"name":"north"})") + "&newname=a%2Fb&",
       R"({"error":"Invalid name.\n"})", ""},
      {"which upload exists", page + "task=upload&overwrite=check&files=" + Escaped(R"(["north.zip"])") + "&",
       R"({"data":{"exists":["north"]}})", ""},
  };
  for (const TExchange& step : listings) Exchange(*client, step);
  {
    const ReplyFrame download = client->Request(page + "task=download&dataset=north&");
    CheckFrame(download, "the download", "application/octet-stream", "");
    std::ofstream(Root / "download.zip", std::ios::binary) << download.body;
    // The database's own side files count as the data set's files too.
    const auto listing = Python(
        "import os, sys, zipfile\n"
        "files = []\n"
        "for base, dirs, names in os.walk(sys.argv[2]):\n"
        "  files += [os.path.relpath(os.path.join(base, n), sys.argv[2]) for n in names]\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "  print(sorted(z.namelist()) == sorted(files), 'org1/LUNCache/c.bin' in files,\n"
        "        all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist()), z.read('org1/LUNCache/c.bin'))\n",
        {(Root / "download.zip").string(), (datasets / "north").string()});
    // The four printed values say that archive and folder hold the same relative file names, that
    // the cache file is among them, that the entries are stored without compression, and that the
    // cache file's bytes survived. Since the walk collects files alone, an entry for a directory
    // in the archive would turn the first value to False.
    EXPECT_EQ(listing.FStdOut, "True True True b'cache'\n") << listing.FStdErr;
  }
  {
    // With "confirm" the existing "north" is overwritten, where "check" merely reported it.
    const ReplyFrame uploaded = Upload(*client, page + "task=upload&overwrite=confirm&", "", "north.zip", archive);
    EXPECT_EQ(uploaded.body, R"({"data":{"success":true}})");
    CheckFrame(uploaded, "the confirmed upload", "application/json", "");
    EXPECT_EQ(FileText(datasets / "north" / "org1" / "data.csv"), "A\n1\n");
    // The renamed data set had this database at its top and the archive has none, so a merge of
    // old and new files would leave it behind.
    EXPECT_FALSE(fs::exists(datasets / "north" / "authentication.db")) << "replaced whole";
  }
  {
    const ReplyFrame info = client->Request(page + "task=getInfo&");
    CheckFrame(info, "the page's listing", "application/json", "");
    // The text ends at the comma after the size, which leaves the entry's further fields out of
    // the comparison.
    EXPECT_NE(info.body.find(R"({"nodeid":"north","name":"north","size":"4",)"), std::string::npos) << info.body;
  }
  // One bad name refuses the request even though "north" beside it is valid. The second step then
  // deletes "north" by itself, which needs the data set to have outlived the refusal.
  const TExchange removal[] = {
      {"a deletion with a bad name", page + "task=delete&datasets=" + Escaped(R"(["../x","north"])") + "&",
       R"({"error":"Invalid dataset for delete.\n"})", ""},
      {"a deletion", page + "task=delete&datasets=" + Escaped(R"(["north"])") + "&", R"({"data":{"success":true}})", ""},
  };
  for (const TExchange& step : removal) Exchange(*client, step);
  EndSession(*client);

  EXPECT_FALSE(fs::exists(datasets / "north"));
  std::string audit;
  // The walk joins whatever files lie below the folder, so the test depends on neither their names
  // nor their number.
  for (const auto& entry : fs::recursive_directory_iterator(Root / "auditlogs"))
    if (entry.is_regular_file()) audit += FileText(entry.path());
  // Each record is searched for separately, so their order is not checked. The upload's record
  // names the archive, "north.zip", while the download and the deletion name the data set.
  for (const std::string& entry :
       {std::string(R"("category":"Data access","task":"Rename dataset","old":"sales","new":"north")"),
        std::string(R"("category":"Data access","task":"Download dataset","dataset":"north")"),
        std::string(R"("category":"Data access","task":"Upload dataset","dataset":"north.zip")"),
        std::string(R"("category":"Data access","task":"Delete dataset","dataset":"north")")})
    EXPECT_NE(audit.find(entry), std::string::npos) << entry << "\n" << audit;
}

// The console remembers per workspace the data set chosen last and, per data set, the organisation
// looked at last; a data set with user databases in it is no source for environment caches.
class WebLiveStdioDatasetChoices : public WebLiveStdioDesigner {};

// Choices are stored as a side effect: getOrganizations with a workspace keeps the data set for
// it, and getOrganizationInfo keeps the organisation for that workspace and data set together. The
// steps go through the environment warning first and then read the organisation back as "current";
// the second table asks the store itself.
TEST_F(WebLiveStdioDatasetChoices, AWorkspaceRemembersItsDatasetAndOrganisation) {
  const fs::path datasets = Root / "datax" / "_datasets";
  fs::create_directories(Root / "workspaces" / "Root");
  // The user database lies in the organisation's folder, which is what makes "copied" unsuitable
  // for environment caches; "exported" below has just a data file.
  WriteAuthenticationDatabase((datasets / "copied" / "org1" / "authentication.db").string(),
                              "delete from organization;"
                              "insert into organization (id, code, name, dataCheck) values (1, 'org1', 'One', 'x');"
                              "insert into user (id, organizationID, login, name) values (7, 1, 'ann', 'Ann');");
  fs::create_directories(datasets / "exported" / "org1");
  std::ofstream(datasets / "exported" / "org1" / "data.csv") << "A\n1\n";
  auto client = Start();
  LogIn(*client);
  client->Request("&type=.init&workspace=_none&tag=t1&");
  const std::string console = "&type=superadmin&";
  // The whole JSON array as raw text, so a second warning in the reply would fail the comparison.
  const std::string unsuitable =
      R"(["Warning: Selected dataset is not suitable to generate environment caches, select one created with )"
      R"('Export output dataset' instead."])";
  struct TStep {
    const char* name;
    std::string line;
    // The reply's "current" and its warnings ("<missing>": none); empty: not asked.
    std::string current;
    std::string warnings;
  };
  // "true", "1" and "TRUE" switch the check on, while "false" and the unreadable "yes" leave it
  // off. After getOrganizationInfo has looked at org1, "current" is org1 for the same workspace
  // and data set, but empty for 41/other and for the exported data set. The exported step must
  // stay last, because the store is expected to hold its name.
  const TStep steps[] = {
      {"a copied data set for environments", "task=getOrganizations&dataset=copied&workspace=41%2Fws&forenv=true&", "",
       unsuitable},
      {"\"forenv\" as a number", "task=getOrganizations&dataset=copied&forenv=1&", "", unsuitable},
      {"\"forenv\" in capitals", "task=getOrganizations&dataset=copied&forenv=TRUE&", "", unsuitable},
      {"not for environments", "task=getOrganizations&dataset=copied&forenv=false&", "", "<missing>"},
      {"an unreadable \"forenv\"", "task=getOrganizations&dataset=copied&forenv=yes&", "", "<missing>"},
      {"an exported data set for environments", "task=getOrganizations&dataset=exported&forenv=true&", "",
       "<missing>"},
      {"the organisation looked at", "task=getOrganizationInfo&dataset=copied&ocode=org1&modcode=&workspace=41%2Fws&",
       "", ""},
      {"the copied data set again", "task=getOrganizations&dataset=copied&workspace=41%2Fws&", "org1", "<missing>"},
      {"another workspace", "task=getOrganizations&dataset=copied&workspace=41%2Fother&", "", "<missing>"},
      {"the exported data set", "task=getOrganizations&dataset=exported&workspace=41%2Fws&", "", "<missing>"},
  };
  for (const TStep& step : steps) {
    const ReplyFrame reply = client->Request(console + step.line);
    CheckFrame(reply, step.name, "application/json", "");
    if (!step.warnings.empty()) {
      EXPECT_EQ(JsonRaw(reply.body, {"stores", "logmessages"}), step.warnings) << step.name;
    }
    // The organisation information step is skipped here, as its reply is not expected to carry a
    // "current". The quotes are added because the raw JSON text is compared: org1 becomes "org1",
    // and an empty expectation a pair of quotes.
    if (step.line.starts_with("task=getOrganizations&")) {
      EXPECT_EQ(JsonRaw(reply.body, {"data", "current"}), "\"" + step.current + "\"") << step.name << ": " << reply.body;
    }
  }
  // The organisation's key joins workspace and data set, "41/ws::copied" once decoded, so it
  // outlasts the switch to "exported". An empty data set name clears the workspace's choice, which
  // the last step reads back as an empty value.
  const TExchange stored[] = {
      {"the workspace's data set", console + "task=getworkspacestorevalue&subtype=workspace-dataset&key=41%2Fws&",
       R"({"data":{"value":"exported"}})", ""},
      {"its organisation in the copied data set",
       console + "task=getworkspacestorevalue&subtype=workspace-edit-orgcode&key=41%2Fws%3A%3Acopied&",
       R"({"data":{"value":"org1"}})", ""},
      {"no data set chosen", console + "task=getOrganizations&dataset=&workspace=41%2Fws&", "", ""},
      {"the choice cleared", console + "task=getworkspacestorevalue&subtype=workspace-dataset&key=41%2Fws&",
       R"({"data":{"value":""}})", ""},
  };
  for (const TExchange& step : stored) {
    // An empty body marks a step sent for its effect alone; its reply is not compared.
    if (step.body.empty()) {
      AskJson(*client, step.name, step.line);
      continue;
    }
    Exchange(*client, step);
  }
  EndSession(*client);
}

}  // namespace
