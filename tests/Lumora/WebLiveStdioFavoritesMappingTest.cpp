// The designer's favourite mapping through the program's pipe: the favourites of an application are
// tested after one of its dashboards is deleted, and the findings are exported and pasted back.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"
#include "views/ULUSnapShot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::HasSubstr;
using testing::StartsWith;

// The designer's application with the dashboard "Board" beside the new one; the authentication
// database holds favourites of the user on both dashboards.
class WebLiveStdioFavoritesMapping : public WebLiveStdioDesigner {
 protected:
  // Kept has to be filled before SetUp encodes favourite 3. It is the front of the list, which
  // must be the dashboard the base class supplies and not the board, since favourite 3 stands for
  // one that stays valid after the deletion.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    application.NavInfo().AddDashboard("Board", "", DudizezAzevoz::TUID::TreeRootId(), BoardId);
    Kept = application.NavInfo().FDashboards.front()->UID();
  }

  // The base set-up comes first because the rows below need Root and Kept.
  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    using namespace DudizezAzevoz;
    TApplication encoder(nullptr);
    // The program's own encoder builds the stored form. The name is kept beside the UID, and the
    // scan is expected to report "Board" even when that dashboard is gone.
    const auto payload = [&](const TUID& dashboard) {
      TLUSnapShot snapshot;
      snapshot.DashboardRef.UID = dashboard;
      snapshot.DashboardRef.Name = dashboard == BoardId ? "Board" : "New dashboard";
      return encoder.Favorites.EncodeFavoritePayload(snapshot);
    };
    TSQLiteDatabase database(dbtEndUserInfo, (Root / "databases" / "authentication.db").string());
    TSQLiteTransaction& rows = database.KeepOpen("favourites of the fixture");
    // Ids 1 and 2 are the ones the scan must report after the deletion. Id 3 keeps its dashboard
    // and id 4 is a group without one, so neither may appear.
    const struct {
      const char* id;
      const char* name;
      bool isGroup;
      TUID dashboard;
    } favorites[] = {{"1", "On the board", false, BoardId},
                     {"2", "Also on the board", false, BoardId},
                     {"3", "On the kept dashboard", false, Kept},
                     {"4", "A group", true, TUID()}};
    for (const auto& favorite : favorites) {
      // The values fill the question marks in the order they are added: id, isGroup, name, data. A
      // group gets an empty data string, so its null dashboard UID is never encoded.
      SqlParams row;
      row.AddAnonymous(favorite.id);
      row.AddAnonymous(favorite.isGroup);
      row.AddAnonymous(favorite.name);
      row.AddAnonymous(favorite.isGroup ? std::string() : payload(favorite.dashboard));
      rows.Query("insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data) "
                 "values (?, 'hr', '1', 0, ?, -1, ?, 1, ?)",
                 row);
    }
    // The kept-open connection is closed before the test body starts its session on the same
    // database.
    database.CloseKeptOpen();
  }

  // The trailing "&" lets a caller append parameters, as in Mapping("MapTo") + "UID=...&index=1&".
  // An empty subtask asks for the mapping as it stands.
  static std::string Mapping(const std::string& subtask) {
    return "&type=Advanced&task=FixUserFavorites&subtask=" + subtask + "&";
  }
  // The dashboard's node of a navigation list as the list item the client sends back, escaped.
  static std::string DashboardItem(const std::string& reply, const std::string& uid) {
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    if (document.HasParseError() || !document.IsObject() || !document["data"].IsArray()) return "<no list>";
    for (const rapidjson::Value& entry : document["data"].GetArray())
      if (entry.HasMember("itemid") && entry["itemid"].IsString() && entry["itemid"].GetString() == uid)
        return Escaped(R"({"nodeid":")" + std::string(entry["nodeid"].GetString()) + R"(","parentid":")" +
                       entry["parentid"].GetString() + R"(","itemid":")" + uid + R"(","type":"niDashboard"})");
    return "<none>";
  }

  // Fixed here, so that the application, the favourites and the expected replies all use the same
  // UID.
  const DudizezAzevoz::TUID BoardId{0xB0A2D, 1};
  DudizezAzevoz::TUID Kept;
};

TEST_F(WebLiveStdioFavoritesMapping, AScanAfterADashboardIsDeletedNamesBothFavoritesOnIt) {
  auto client = StartDesignerSession();
  const auto request = [&](const std::string& name, const std::string& line, const std::string& type) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, type, "");
    return reply.body;
  };

  // The baseline: with both dashboards present nothing is reported, not even the group with its
  // empty data, so later findings come from the deletion.
  const std::string before = request("the scan while every dashboard is there", Mapping("Scan"), "application/json");
  EXPECT_EQ(JsonRaw(before, {"data", "Mapping"}), "[]") << before;
  EXPECT_THAT(JsonRaw(before, {"data", "LumoraVersionInfo"}), HasSubstr("\"ProjectVersionMajor\":\"218\""));

  // The delete request needs the node and parent ids of the board, which are taken from this
  // reply.
  const std::string navigation =
      request("the navigation", "&type=groupedstore&storeid=navlist&task=getAllList&", "application/json");
  // %5B and %5D are the escaped brackets that make the single item an array.
  const std::string deleted = request("the board deleted",
                                      "&type=groupedstore&storeid=navlist&task=delete&HasConfirmation=true&items=%5B" +
                                          DashboardItem(navigation, BoardId.ToString()) + "%5D&",
                                      "application/json");
  EXPECT_EQ(JsonRaw(deleted, {"error"}), "<missing>") << deleted;
  EXPECT_EQ(DashboardItem(request("the navigation without the board",
                                  "&type=groupedstore&storeid=navlist&task=getAllList&", "application/json"),
                          BoardId.ToString()),
            "<none>");

  const std::string scanned = request("the scan", Mapping("Scan"), "application/json");
  const std::string entry = JsonRaw(scanned, {"data", "Mapping"});
  // Both favourites share one entry because they refer to the same missing dashboard. The raw JSON
  // is compared, so the order of the members counts too.
  EXPECT_EQ(entry, R"([{"type":"4","type-$type":{"type":"EnumValue","size":"12","name":"TFavoriteErrorType"},"UID":")" +
                       BoardId.ToString() +
                       R"(","ParentID":"00000000000000000000000000000000","Name":"Board","DisplayName":"",)"
                       R"("Message":"Dashboard not found: )" +
                       BoardId.ToString() +
                       R"(","FValues":[],"FUserDisplayableValues":[],"MapTo":[],"FavoriteIds":["1","2"]}])")
      << scanned;
  // A repeated scan must not add a second entry or list the ids twice.
  EXPECT_EQ(JsonRaw(request("the scan again", Mapping("Scan"), "application/json"), {"data", "Mapping"}), entry);

  // The export is a file, outside the envelope; pasted back it leaves the same mapping.
  const std::string file = request("the export", Mapping("Export"), "application/plain");
  EXPECT_THAT(file, StartsWith(R"({"LumoraVersionInfo":{)"));
  // The export keeps the favourites apart, ["1"] and ["2"], where the scan groups them as
  // ["1","2"]; the paste below has to group them again.
  EXPECT_THAT(JsonRaw(file, {"Favorites", "Filters"}), HasSubstr(R"("FavoriteIds":["1"])"));
  EXPECT_THAT(JsonRaw(file, {"Favorites", "Filters"}), HasSubstr(R"("FavoriteIds":["2"])"));
  const ReplyFrame pasted = Upload(*client, Mapping("Paste"), "", "favorites.json", file);
  CheckFrame(pasted, "the paste", "application/json", "");
  EXPECT_EQ(JsonRaw(pasted.body, {"data", "Mapping"}), entry) << pasted.body;

  // The steps run in this order in one session. MapTo is still empty, so index 0 is the next free
  // slot and is accepted, while 1 and 5 lie beyond it.
  const TExchange refused[] = {
      {"a paste without a file", Mapping("Paste"), R"({"error":"The request carries no file to paste."})", ""},
      {"a slot of a malformed UID", Mapping("MapTo") + "UID=board&index=0&value=-0&", R"({"error":"Invalid UID."})",
       ""},
      {"a slot outside the list", Mapping("MapTo") + "UID=" + BoardId.ToString() + "&index=1&value=-0&",
       R"({"error":"Outside map index."})", ""},
      // The index is checked before the value is read.
      {"a malformed value outside the list", Mapping("MapTo") + "UID=" + BoardId.ToString() + "&index=5&value=x&",
       R"({"error":"Outside map index."})", ""},
      {"a malformed value for the first slot", Mapping("MapTo") + "UID=" + BoardId.ToString() + "&index=0&value=x&",
       R"({"error":"Invalid UID."})", ""},
      {"another advanced task", "&type=Advanced&task=Unknown&",
       R"({"error":"Invalid URL parameters: Advanced: Unknown"})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);
  // The first slot was made before its value was refused, and stays empty.
  std::string withSlot = entry;
  // 10 is the length of "MapTo":[] with its quotes; the new slot holds the null UID, 32 zeros.
  withSlot.replace(withSlot.find(R"("MapTo":[])"), 10, R"("MapTo":["00000000000000000000000000000000"])");
  // Read without another scan, so that the slot left by the refused request is still there to be
  // seen.
  EXPECT_EQ(JsonRaw(request("the mapping after the refused requests", Mapping(""), "application/json"),
                    {"data", "Mapping"}),
            withSlot);
  EndSession(*client);
}

}  // namespace
