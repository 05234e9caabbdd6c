// The super administrator's console through the program's pipe: the accounts page from the login to
// a deletion, the installation's disk figures, the payload benchmark and the project codes, with the
// session log free of every password.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/database/DatabaseTesting.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

using namespace lu_test;

class WebLiveStdioSuperAdmin : public WebLiveStdioDesigner {};

TEST_F(WebLiveStdioSuperAdmin, ASuperAdministratorManagesAccountsAndReadsTheFigures) {
  const char* const added = "An0ther-secret";
  const char* const changed = "Th1rd-secret";
  // Made before the program starts. The audit files are read back from here at the end, and the
  // directory iterator would throw if the folder did not exist.
  fs::create_directories(Root / "auditlogs");
  auto client = Start();
  const std::string page = "&type=superadmin&subtype=superadmins&";
  // The first account's entry, compared in three replies, so a change to it by the steps on the
  // other account would show. The doubled backslashes are JSON escapes: the pattern itself is
  // 127\.0\.0\.1|::1.
  const std::string root =
      R"({"nodeid":"1","name":"Root","displayName":"The root","ip":"127\\.0\\.0\\.1|::1","type":"user",)"
      R"("active":true,"verificationMethod":"grace:1","isAutoProvisioned":false})";
  // The steps share one session and their order matters. The first must come before the login, and
  // the later ones count on the added account having id 2. Deleting id 1 fails and is rolled back,
  // so the last list shows that account unchanged. In the benchmark, download=2 yields 2 * 1024 =
  // 2048 letters, while 2147483647, the largest signed 32-bit integer, is refused. A project is
  // matched with its folder: ./apps.lup finds the codes, and apps.lup gives an empty list, not an
  // error.
  const TExchange steps[] = {
      {"before the login", page + "task=getInfo&", R"({"error":"Unauthorized superadmin access."})", ""},
      SuperAdminLogin(),
      {"the accounts", page + "task=getInfo&", R"({"data":{"superadmins":[)" + root + "]}}", ""},
      {"a new account", page + "task=adduser&isadgroup=false&username=ann&ip=.*&pass=" + std::string(added) + "&",
       R"({"data":{"success":true}})", ""},
      {"its password", page + "task=changepassword&userid=2&pass=" + std::string(changed) + "&",
       R"({"data":{"success":true}})", ""},
      {"deactivated", page + "task=editInfo&field=active&value=false&id=2&", R"({"data":{"success":true}})", ""},
      {"not oneself", page + "task=editInfo&field=active&value=false&id=1&",
       R"({"data":{"msg":"You cannot set the currently logged in user to inactive."}})", ""},
      {"both accounts", page + "task=getInfo&",
       R"({"data":{"superadmins":[)" + root +
           R"(,{"nodeid":"2","name":"ann","displayName":"ann","ip":".*","type":"user","active":false,)"
           R"("verificationMethod":"grace:1","isAutoProvisioned":false}]}})",
       ""},
      {"oneself is kept", page + "task=delete&users=" + Escaped(R"(["1"])") + "&",
       R"({"error":"You cannot delete the currently logged in user.\nWarning: Database transaction rolled back."})",
       ""},
      {"the deletion", page + "task=delete&users=" + Escaped(R"(["2"])") + "&", R"({"data":{"success":true}})", ""},
      {"the accounts left", page + "task=getInfo&", R"({"data":{"superadmins":[)" + root + "]}}", ""},
      {"a small payload", "&type=superadmin&task=payloadBenchmark&download=2&",
       R"({"data":{"payload":")" + std::string(2048, 'a') + "\"}}", ""},
      {"a payload too large", "&type=superadmin&task=payloadBenchmark&download=2147483647&",
       R"({"error":"Invalid payload size: 2147483647\n"})", ""},
      {"an unknown page", "&type=superadmin&subtype=nothing&", R"({"error":"Unknown query subtype: nothing"})", ""},
      {"every project code", "&type=superadmin&task=getProjectCodes&wsname=alice/ws1&project=*&",
       R"({"data":{"codes":["sales","hr"]}})", ""},
      {"the codes of one file", "&type=superadmin&task=getProjectCodes&wsname=alice/ws1&project=./apps.lup&",
       R"({"data":{"codes":["sales","hr"]}})", ""},
      {"a file without its folder", "&type=superadmin&task=getProjectCodes&wsname=alice/ws1&project=apps.lup&",
       R"({"data":{"codes":[]}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);

  // The figures depend on the machine and the run, so the names and number types are compared, not
  // a whole reply.
  const ReplyFrame disk = AskJson(*client, "the disk figures", "&type=superadmin&task=getDiskDetails&");
  rapidjson::Document document;
  document.Parse(disk.body.c_str(), disk.body.size());
  // Stops the test here, since rapidjson asserts when a missing member is read with operator[].
  ASSERT_TRUE(document.IsObject() && document.HasMember("data")) << disk.body;
  std::vector<std::string> keys;
  for (const auto& member : document["data"].GetObject()) {
    keys.emplace_back(member.name.GetString());
    EXPECT_TRUE(member.value.IsInt64()) << keys.back();
  }
  // The members are compared in the order of the reply, so a figure added, dropped or moved fails
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"DiskUsageWorkspaces", "DiskUsageWorkspaceCaches",
                                            "DiskUsageDevelopmentData", "DiskUsageReleasedData", "DiskUsageBuilds",
                                            "DiskUsageServerData", "DiskUsageInternalRepository",
                                            "DiskUsageInternalDatabases", "DiskUsageTemporaryFiles",
                                            "DiskUsageLogFiles", "DiskUsageOther"}));
  EXPECT_GT(document["data"]["DiskUsageWorkspaces"].GetInt64(), 0);
  EndSession(*client);

  // Reads the database file itself once the session has ended, to show that the deletion was
  // stored and not just left out of the replies.
  EXPECT_EQ(Sqlite3((Root / "databases" / "superadmin.db").string(), "select id, username from superadmin;"),
            "1|Root\n");
  const std::string logs = SessionLogs();
  // Shows that the log holds the requests. Without this the password searches below would also
  // pass on an empty log.
  EXPECT_NE(logs.find("Query: "), std::string::npos);
  for (const char* password : {Password, added, changed}) EXPECT_EQ(logs.find(password), std::string::npos) << password;
  std::string audit;
  for (const auto& entry : fs::recursive_directory_iterator(Root / "auditlogs"))
    if (entry.is_regular_file()) audit += FileText(entry.path());
  for (const char* password : {Password, added, changed}) EXPECT_EQ(audit.find(password), std::string::npos) << password;
  // Each management step leaves an entry with the account's id, 2. Finding them also shows that
  // the audit text searched for passwords was not empty.
  for (const char* entry : {R"("category":"Superadmin management","task":"Add superadmin","targetId":"2","username":"ann")",
                            R"("category":"Superadmin management","task":"Change superadmin password","targetId":"2")",
                            R"("category":"Superadmin management","task":"Delete superadmin","targetId":"2")"})
    EXPECT_NE(audit.find(entry), std::string::npos) << entry << "\n" << audit;
}

// The organisation code comes from the console: without it the organisation's users are refused under
// every subtype, the workspace's stored choice stays, and the console goes on.
TEST_F(WebLiveStdioSuperAdmin, TheOrganisationsUsersWithoutACodeAreRefused) {
  const std::string info = "&type=superadmin&task=getOrganizationInfo&";
  const std::string refused = R"({"error":"No organization code given.\n"})";
  auto client = Start();
  LogIn(*client);
  // The one users request that carries a code goes before the refusals; the last check expects the
  // same _org to be the current choice after them.
  AskJson(*client, "the default organisation's users", info + "workspace=alice/ws1&ocode=_org&");
  // The second step names the workspace but no code and is refused as well, so the workspace's
  // stored choice does not stand in for a missing code.
  const TExchange steps[] = {
      {"no subtype", info, refused, ""},
      {"with the workspace", info + "workspace=alice/ws1&", refused, ""},
      {"the workspace files", info + "subtype=workspacefiles&", refused, ""},
      {"the server-data files", info + "subtype=serverdatafiles&", refused, ""},
      {"the file editor", info + "subtype=editfile&", refused, ""},
      {"the simple settings", info + "subtype=simplesettings&", refused, ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // Asks about the workspace that the second refused step named, the one whose choice that step
  // could have overwritten.
  const ReplyFrame organizations =
      AskJson(*client, "the organisations", "&type=superadmin&task=getOrganizations&workspace=alice/ws1&");
  EXPECT_EQ(JsonText(organizations.body, {"data", "current"}), "_org") << "the refusal stored no choice";
  EndSession(*client);
}

}  // namespace
