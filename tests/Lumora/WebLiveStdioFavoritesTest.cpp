// Favourites through the program's pipe: users of two organisations keep, share and open favourites of
// one application on one authentication database.

#include "application/document/UApplication.h"
#include "authentication/ULogin.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::HasSubstr;
using testing::StartsWith;

// The application "sales" released to the environment "prod", with instances for the organisations
// "org" (Ann and Bob) and "org2" (Cid), which share the installation's authentication database. Its
// dashboard holds two charts; the first is the active item when the application opens.
class WebLiveStdioFavorites : public WebLiveStdioDesigner {
 protected:
  static constexpr const char* UserPassword = "c0rrect-h0rse";

  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path&) override {
    using namespace DudizezAzevoz;
    TDashboard* board = application.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), BoardId);
    for (const auto& [name, uid] : {std::pair{"First", FirstChart}, std::pair{"Second", SecondChart}}) {
      auto chart = std::make_unique<TDashboardItemView>(board, name, dtCenterPane);
      chart->FUID = uid;
      board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    }
  }

  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    ReleaseToProduction({"org", "org2"});
    const auto [hash, salt] = DudizezAzevoz::MakePasswordHash(UserPassword, "0");
    std::string script =
        "insert into organization (id, code, name, dataCheck, active) values (1, 'org', 'Org', 'o', 1);"
        "insert into organization (id, code, name, dataCheck, active) values (2, 'org2', 'Org 2', 'o', 1);"
        "insert into project (id, name, code, config, ordering) values (1, 'Sales', 'sales', 'apps.lup', 1);";
    const char* const users[] = {"ann", "bob", "cid"};
    for (int id = 1; id <= 3; ++id) {
      const std::string n = std::to_string(id);
      const std::string organization = id == 3 ? "2" : "1";
      script += "insert into user (id, organizationID, login, name, passHash, passSalt, active) values (" + n + ", " +
                organization + ", '" + users[id - 1] + "', '" + users[id - 1] + "', '" + hash + "', '" + salt +
                "', 1);"
                "insert into project_user_access (id, projectID, userID, hasAccess) values (" + n + ", 1, " + n +
                ", 1);";
    }
    script +=
        "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 1, 1);"
        "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 2, 1)";
    lu_test::WriteAuthenticationDatabase(DatabasePath(), script);
  }

  std::string DatabasePath() const { return (Root / "databases" / "authentication.db").string(); }

  // A session of the user in the instance of the organisation with "sales" open; the opening's reply
  // must be openReply.
  std::unique_ptr<PipeClient> StartUserSession(const std::string& organization, const std::string& login,
                                               const std::string& openReply) {
    auto client = Start();
    const TExchange steps[] = {
        {"the set-up of the instance", "&type=.init&environment=prod&instance=i1&orgcode=" + organization + "&tag=e2e&",
         R"({"data":{"success":true}})", ""},
        {"the login",
         "&type=login&task=enduser&orgcode=" + organization + "&login=" + login + "&pass=" + UserPassword +
             "&clientaddress=127.0.0.1&",
         R"({"data":{"success":true}})", ""},
        {"the application", "&type=.configure&app=sales&", openReply, ""},
    };
    for (const TExchange& step : steps) Exchange(*client, step);
    return client;
  }
  static std::string Opened(const std::string& home = "") {
    return R"({"data":{"code":"sales","name":"Sales","AllowSaving":false)" +
           (home.empty() ? std::string() : R"(,"homeFavorite":)" + home) + "}}";
  }
  // The favourites store's request of the task with the parameters (already escaped).
  static std::string Store(const std::string& rest) { return "&type=groupedstore&storeid=favorites&" + rest; }
  // The favourite editor's JSON for a new favourite; every part of it checked but the stored form.
  // The dashboard is the display name of the active one ("Dashboard not found" without).
  static ReplyFrame NewFavorite(PipeClient& client, const std::string& name, const std::string& dashboard) {
    ReplyFrame reply = client.Request(Store("task=&FavType=newFavorite&"));
    CheckFrame(reply, name, "application/json", "");
    EXPECT_EQ(JsonRaw(reply.body, {"data", "AllowPublic"}), "false") << name;
    EXPECT_EQ(JsonRaw(reply.body, {"data", "ExtraData"}),
              R"({"DashboardDisplayName":")" + dashboard + R"(","Filters":[]})")
        << name;
    EXPECT_THAT(JsonRaw(reply.body, {"data", "Item"}), HasSubstr(R"("nodeid":"-1")")) << name;
    return reply;
  }
  // The UID of the active item in a favourite editor's stored form.
  static std::string ActiveItem(const ReplyFrame& reply) { return JsonText(reply.body, {"data", "Data", "ActiveDashel"}); }
  // The editor's stored form as the client edits it: the state of the board with its second chart active.
  std::string OnSecondChart(std::string snapshot) const {
    const std::string none = "00000000000000000000000000000000";
    for (const auto& [key, uid] : {std::pair{"\"DashboardRef\":\"", BoardId}, std::pair{"\"ActiveDashel\":\"", SecondChart}}) {
      const size_t at = snapshot.find(key + none);
      EXPECT_NE(at, std::string::npos) << key;
      if (at != std::string::npos) snapshot.replace(at + std::string(key).size(), none.size(), uid.ToString());
    }
    return snapshot;
  }
  static constexpr const char* NoDashboard = "Dashboard not found";
  // Each item of the favourites tree of a "getAllList" reply as "id parent type name data".
  static std::vector<std::string> Favorites(const std::string& reply) {
    rapidjson::Document document;
    const rapidjson::Value* nodes = nullptr;
    if (const char* failure = JsonAt(document, reply, {"data", "nodes"}, nodes)) return {failure};
    if (!nodes->IsArray()) return {"<no array>"};
    std::vector<std::string> lines;
    for (const rapidjson::Value& node : nodes->GetArray()) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      node["data"].Accept(writer);
      const auto text = [&](const char* key) {
        if (!node.HasMember(key)) return std::string("?");
        rapidjson::StringBuffer value;
        rapidjson::Writer<rapidjson::StringBuffer> out(value);
        node[key].Accept(out);
        return std::string(value.GetString());
      };
      lines.push_back(text("nodeid") + " " + text("parentid") + " " + text("type") + " " + text("name") + " " +
                      buffer.GetString());
    }
    return lines;
  }

  const DudizezAzevoz::TUID BoardId{0xFA, 1};
  const DudizezAzevoz::TUID FirstChart{0xFA, 2};
  const DudizezAzevoz::TUID SecondChart{0xFA, 3};
};

TEST_F(WebLiveStdioFavorites, AFavoriteIsKeptSharedAndOpenedAcrossUsersAndOrganisations) {
  std::string hash;
  {
    auto ann = StartUserSession("org", "ann", Opened());
    const TExchange empty{"the empty list", Store("task=getAllList&"), "", ""};
    const ReplyFrame list = ann->Request(empty.line);
    CheckFrame(list, empty.name, "application/json", "");
    EXPECT_EQ(Favorites(list.body), std::vector<std::string>{}) << list.body;

    // The viewer has shown no dashboard yet; the favourite holds the board with its second chart active.
    const ReplyFrame editor = NewFavorite(*ann, "the new favourite's editor", NoDashboard);
    const std::string snapshot = OnSecondChart(JsonRaw(editor.body, {"data", "Data"}));
    const TExchange steps[] = {
        {"the favourite stored",
         Store("task=&FavType=updateFavorite&SnapshotJson=" + Escaped(snapshot) +
               "&ItemJson=" + Escaped(R"({"nodeid":-1,"parentid":-1,"name":"Mine"})") +
               "&ExtraData=" + Escaped(R"({"Filters":[]})") + "&MakeHome=false&InsertAfter=&"),
         R"({"data":{"success":true}})", ""},
        {"a new group, which the client stores later", Store("task=newGroup&parent=-1&"),
         R"({"data":{"parentid":-1,"nodeid":-1}})", ""},
        {"the group stored",
         Store("task=&FavType=updateFavoritesGroup&data=" + Escaped(R"({"Name":"Team","parentid":-1,"nodeid":-1})") +
               "&"),
         R"({"data":{"success":true}})", ""},
    };
    for (const TExchange& step : steps) Exchange(*ann, step);
    const ReplyFrame tree = ann->Request(Store("task=getAllList&"));
    CheckFrame(tree, "the tree", "application/json", "");
    EXPECT_EQ(Favorites(tree.body),
              (std::vector<std::string>{
                  R"("1" "-1" "favorite" "Mine" {"isowner":true,"isHome":false,"isPublic":"0","isbroken":false})",
                  R"("2" "-1" "group" "Team" {"isowner":true,"isHome":false,"isPublic":"0","isbroken":true})"}));

    const ReplyFrame share = ann->Request("&type=GetShareableFavorite&item=" + Escaped(R"({"nodeid":1})") + "&");
    CheckFrame(share, "the share link", "application/json", "");
    EXPECT_EQ(JsonRaw(share.body, {"data", "result"}), "true");
    // Organisation, application and environment in hexadecimal, no base address: the link starts with "?".
    const std::string url = JsonText(share.body, {"data", "url"});
    const std::string prefix = "?o=6F7267&module=73616C6573&environment=70726F64#fav=";
    ASSERT_THAT(url, StartsWith(prefix));
    hash = url.substr(prefix.size());
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](char c) { return std::isxdigit(c) && !std::islower(c); }))
        << hash;
    const ReplyFrame again = ann->Request("&type=GetShareableFavorite&item=" + Escaped(R"({"nodeid":1})") + "&");
    EXPECT_EQ(again.body, share.body) << "the hash is made once";

    Exchange(*ann, {"the home favourite", Store("task=SetHome&item=" + Escaped(R"({"nodeid":1})") + "&"),
                    R"({"data":[]})", ""});
    EndSession(*ann);
  }
  {
    // Opening again restores the home favourite: the board, with the second chart active.
    auto ann = StartUserSession("org", "ann", Opened("{}"));
    EXPECT_EQ(ActiveItem(NewFavorite(*ann, "the state after opening", "Board")), SecondChart.ToString());
    const ReplyFrame tree = ann->Request(Store("task=getAllList&"));
    CheckFrame(tree, "the tree with the home", "application/json", "");
    EXPECT_THAT(Favorites(tree.body).front(), HasSubstr(R"("isHome":true)"));
    EndSession(*ann);
  }
  {
    // Bob of Ann's organisation opens Ann's private favourite by its link, never by its id.
    auto bob = StartUserSession("org", "bob", Opened());
    NewFavorite(*bob, "Bob's state after opening", NoDashboard);
    const TExchange steps[] = {
        {"the shared favourite", "&type=setsharedfavorite&fav=" + hash + "&", R"({"data":{"favoriteName":"Mine"}})",
         ""},
        {"the favourite by its id", "&type=setfavorite&id=1&", R"({"data":{"errorType":0}})", ""},
        {"an id no favourite has", "&type=setfavorite&id=99&", R"({"data":{"errorType":0}})", ""},
        {"an id that is no number", "&type=setfavorite&id=one&",
         R"({"error":"Cannot convert 'one' to int32"})", ""},
        {"a hash no favourite has", "&type=setsharedfavorite&fav=00000000000000000000000000000000&",
         R"({"data":{"errorType":1}})", ""},
        {"his tree, without Ann's private favourite", Store("task=getAllList&"),
         R"({"data":{"nodes":[]}})", ""},
    };
    for (const TExchange& step : steps) Exchange(*bob, step);
    EXPECT_EQ(ActiveItem(NewFavorite(*bob, "Bob's state after the link", "Board")), SecondChart.ToString());
    EndSession(*bob);
  }
  {
    // Cid of another organisation gets nothing for the same link.
    auto cid = StartUserSession("org2", "cid", Opened());
    Exchange(*cid, {"the shared favourite of another organisation", "&type=setsharedfavorite&fav=" + hash + "&",
                    R"({"data":{"errorType":1}})", ""});
    Exchange(*cid, {"the favourite by its id", "&type=setfavorite&id=1&", R"({"data":{"errorType":0}})", ""});
    EndSession(*cid);
  }
}

// A request that fails after its first statements leaves the table as it was: the dispatcher rolls the
// kept-open connection back.
TEST_F(WebLiveStdioFavorites, AFailedDragKeepsNoneOfItsStatements) {
  auto ann = StartUserSession("org", "ann", Opened());
  const std::string snapshot = JsonRaw(NewFavorite(*ann, "the editor", NoDashboard).body, {"data", "Data"});
  for (const char* name : {"X", "Y"})
    Exchange(*ann, {name,
                    Store("task=&FavType=updateFavorite&SnapshotJson=" + Escaped(snapshot) + "&ItemJson=" +
                          Escaped(std::string(R"({"nodeid":-1,"parentid":-1,"name":")") + name + R"("})") +
                          "&ExtraData=" + Escaped(R"({"Filters":[]})") + "&"),
                    R"({"data":{"success":true}})", ""});
  EXPECT_EQ(lu_test::Sqlite3(DatabasePath(), "select id, ordering from favorites order by id;"), "1|1.0\n2|2.0\n");
  const std::string drag = Store("task=DragBefore&sourceObj=" + Escaped(R"({"nodeid":2,"parentid":-1,"name":"Y"})") +
                                 "&targetObj=" + Escaped(R"({"nodeid":1,"parentid":-1,"type":"favorite"})") + "&");
  // Without her access row the list cannot be loaded again once the drag has shifted and moved the rows.
  lu_test::Sqlite3(DatabasePath(), "delete from project_user_access where id = 1;");
  const ReplyFrame failed = ann->Request(drag);
  CheckFrame(failed, "the failed drag", "application/json", "");
  EXPECT_THAT(JsonText(failed.body, {"error"}), HasSubstr("Assertion failed: "));
  EXPECT_THAT(JsonText(failed.body, {"error"}), HasSubstr("UserIsSuperAdmin()"));
  EXPECT_EQ(lu_test::Sqlite3(DatabasePath(), "select id, ordering from favorites order by id;"), "1|1.0\n2|2.0\n");
  lu_test::Sqlite3(DatabasePath(), "insert into project_user_access (id, projectID, userID, hasAccess) "
                                   "values (1, 1, 1, 1);");
  Exchange(*ann, {"the drag", drag, R"({"data":[]})", ""});
  EXPECT_EQ(lu_test::Sqlite3(DatabasePath(), "select id, ordering from favorites order by id;"), "1|2.0\n2|1.0\n");
  EndSession(*ann);
}

// A task that fails on its way, alone or inside a bundle whose connection goes on, leaves the rows and
// the session's list as they were; the list is checked by the session that made the failed request.
TEST_F(WebLiveStdioFavorites, AFailedTaskLeavesTheRowsAndTheListAsTheyWere) {
  auto ann = StartUserSession("org", "ann", Opened());
  Exchange(*ann, {"the group g1",
                  Store("task=&FavType=updateFavoritesGroup&data=" +
                        Escaped(R"({"Name":"g1","parentid":-1,"nodeid":-1})") + "&"),
                  R"({"data":{"success":true}})", ""});
  const std::string g1 = R"({"nodeid":1,"parentid":-1,"name":"g1","type":"group"})";
  // The last id is beyond 32 bits: the task fails after it changed g1.
  const std::string items = Escaped("[" + g1 + R"(,{"nodeid":4294967296,"parentid":-1,"name":"x"}])");
  const auto bundled = [](const std::string& task) {
    return "&type=json-bundle&params=" + Escaped(R"([")" + Store(task).substr(1) + R"("])") + "&";
  };
  const std::string onlyG1 = R"("1" "-1" "group" "g1" {"isowner":true,"isHome":false,"isPublic":"0","isbroken":true})";
  struct TCase {
    const char* name;
    std::string line;
    const char* error;  // the JSON of the reply's "error", or of the bundle's one answer
  };
  const TCase cases[] = {
      {"a duplicate", Store("task=duplicate&items=" + items + "&"), R"("Invalid favorite id.")"},
      {"a delete", Store("task=delete&items=" + items + "&"), R"("Invalid favorite id.")"},
      {"a duplicate in a bundle", bundled("task=duplicate&items=" + items + "&"),
       R"([{"error":"Invalid favorite id."}])"},
      {"a delete in a bundle", bundled("task=delete&items=" + items + "&"), R"([{"error":"Invalid favorite id."}])"},
  };
  for (const TCase& step : cases) {
    const ReplyFrame failed = ann->Request(step.line);
    CheckFrame(failed, step.name, "application/json", "");
    const bool inBundle = step.line.starts_with("&type=json-bundle");
    EXPECT_EQ(JsonRaw(failed.body, {inBundle ? "data" : "error"}), step.error) << step.name << ": " << failed.body;
    EXPECT_EQ(lu_test::Sqlite3(DatabasePath(), "select id, name from favorites order by id;"), "1|g1\n") << step.name;
    const ReplyFrame tree = ann->Request(Store("task=getAllList&"));
    EXPECT_EQ(Favorites(tree.body), std::vector<std::string>{onlyG1}) << step.name;
  }
  // The same task without the bad id keeps what it did.
  Exchange(*ann, {"a duplicate", Store("task=duplicate&items=" + Escaped("[" + g1 + "]") + "&"), R"({"data":[]})", ""});
  EXPECT_EQ(lu_test::Sqlite3(DatabasePath(), "select id, name from favorites order by id;"), "1|g1\n2|g1 - Copy\n");
  EXPECT_EQ(Favorites(ann->Request(Store("task=getAllList&")).body).size(), 2u);
  EndSession(*ann);
}

}  // namespace
