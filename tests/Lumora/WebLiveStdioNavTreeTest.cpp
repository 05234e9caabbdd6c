// The designer's navigation tree and dashboard item store through the program's pipe: the lists, new
// nodes and items, renames, drags, the swap of two dashboards, copies, pane changes and the clean-up of
// references that no mode uses.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace {

using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;
using testing::ElementsAre;
using testing::HasSubstr;

// The designer's application of WebLiveStdioDesigner: one menu with one tab holding "New dashboard"
// with its chart "New chart".
class WebLiveStdioNavTree : public WebLiveStdioDesigner {
 protected:
  // Reads a string member. A missing member, null, number or object reads as the empty string, so
  // callers compare texts without checking first. The entry itself must be a JSON object, because
  // HasMember asserts on anything else.
  static std::string TextOf(const rapidjson::Value& entry, const char* member) {
    return entry.HasMember(member) && entry[member].IsString() ? entry[member].GetString() : "";
  }
  // A name arrives either as a plain string or as an object whose "key" holds the text. Both forms
  // give the same result here, so expected lines need not tell them apart. An entry with no name,
  // or with a name of another kind, gives the empty string.
  static std::string NameOf(const rapidjson::Value& entry) {
    if (!entry.HasMember("name")) return "";
    const rapidjson::Value& name = entry["name"];
    if (name.IsString()) return name.GetString();
    return name.IsObject() && name.HasMember("key") ? name["key"].GetString() : "";
  }
  // One line per entry of the reply's list: the parent's name, "/", the type (the subtype for items),
  // the name and, for items, the pane.
  static std::vector<std::string> Lines(const std::string& reply) {
    // The length is passed along with the pointer, so parsing covers the whole reply instead of
    // stopping at a first zero byte.
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    // An error reply or broken JSON becomes one marker line. ElementsAre then fails with a
    // readable difference instead of an assertion inside rapidjson.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("data") || !document["data"].IsArray())
      return {"<no list>"};
    // The names are collected in a pass of their own before any line is built, so a child finds
    // its parent's name even if the parent comes later in the list. The key is the node's UID and
    // not its name, because several nodes may share a name, such as two dashboards called "New
    // dashboard".
    std::map<std::string, std::string> names;
    for (const rapidjson::Value& entry : document["data"].GetArray()) names[TextOf(entry, "nodeid")] = NameOf(entry);
    std::vector<std::string> lines;
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      const std::string parent = TextOf(entry, "parentid");
      // Items share the type "dashel", so their subtype tells them apart. An entry with subtype
      // "DashelNativeChart", name "New chart" and position "BottomPane" under "New dashboard"
      // gives "New dashboard/DashelNativeChart New chart BottomPane". A menu with no listed parent
      // gives "/niDashboardMenu New menu".
      const bool item = TextOf(entry, "type") == "dashel";
      std::string line = (names.contains(parent) ? names.at(parent) : std::string()) + "/" +
                         (item ? TextOf(entry, "subtype") : TextOf(entry, "type")) + " " + NameOf(entry);
      if (item) line += " " + TextOf(entry, "position");
      lines.push_back(line);
    }
    return lines;
  }
  // The URL-escaped list item of the last entry with that name.
  static std::string Node(const std::string& reply, const std::string& name) {
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    // The marker is returned when the name is not in the list. It is no valid list item, so a
    // request built from it does not silently address some other node.
    std::string item = "<none>";
    if (document.HasParseError() || !document.IsObject() || !document["data"].IsArray()) return item;
    // The loop runs on after a match, so the last entry of that name wins. The tests rely on this:
    // a newly added "New dashboard" is listed after the older one and is therefore the one picked.
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      if (NameOf(entry) != name) continue;
      const std::string kind = TextOf(entry, "type");
      // Requests name menus and tabs by one common type, while the list gives them as
      // "niDashboardMenu" and "niDashboardTab". Dashboards and items keep the type they are listed
      // with.
      const std::string type = kind == "niDashboard" || kind == "dashel" ? kind : "navinfogroup";
      // The JSON is escaped as a whole, since its quotes, commas and braces travel inside a
      // request line whose parameters are separated by "&".
      item = Escaped(R"({"nodeid":")" + TextOf(entry, "nodeid") + R"(","parentid":")" + TextOf(entry, "parentid") +
                     R"(","itemid":")" + TextOf(entry, "itemid") + R"(","type":")" + type + R"("})");
    }
    return item;
  }
};

TEST_F(WebLiveStdioNavTree, TheDesignerEditsTheNavigationThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=navlist&";
  // Sends one request line, checks the frame and its content type, and hands back the body alone.
  // The name labels the step when a check fails.
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const auto list = [&](const std::string& name) { return request(name, store + "task=getAllList&"); };

  const std::string first = list("the navigation");
  EXPECT_THAT(Lines(first), ElementsAre("/extranone <none>", "/niDashboardMenu New menu",
                                        "New menu/niDashboardTab New tab", "New tab/niDashboard New dashboard"))
      << first;

  // The parent is the tab's list item, and "info" carries the UID of the table for the first chart
  // of the new dashboard.
  const std::string made = request("a new dashboard", store + "task=new&newtype=niDashboard&parent=" +
                                                          Node(first, "New tab") + "&info=" + GlobalTableId.ToString() +
                                                          "&");
  // The reply does not name the new node, so the test has to find it in a freshly read list.
  EXPECT_EQ(JsonRaw(made, {"data"}), "null") << made;
  const std::string withNew = list("the list with the new dashboard");
  // The change brings the client's navigation and dashboard item lists along, as their own requests
  // answer them.
  EXPECT_EQ(JsonRaw(made, {"stores", "navlist"}), JsonRaw(withNew, {"data"}));
  // The second list is requested here, after the change, and must match the copy that came with
  // the change character for character.
  EXPECT_EQ(JsonRaw(made, {"stores", "dashboardItemList"}),
            JsonRaw(request("the dashboard items", "&type=groupedstore&storeid=dashboardItemList&task=getAllList&"),
                    {"data"}));
  // The attribute list must hold at least one object; an empty array "[]" would not match.
  EXPECT_THAT(JsonRaw(made, {"stores", "attrlist"}), testing::StartsWith("[{"));
  // A request that changes nothing brings none of them.
  EXPECT_EQ(JsonRaw(withNew, {"stores"}), "<missing>");
  // Two dashboards are called "New dashboard" at this point. Node picks the later one, which is
  // the one just made, and the list below shows the older one keeping its name.
  const std::string rename =
      request("the rename", store + "task=rename&item=" + Node(withNew, "New dashboard") + "&newname=Second&");
  EXPECT_EQ(JsonRaw(rename, {"data"}), "[]");
  // A change of the settings brings the navigation along.
  EXPECT_THAT(JsonRaw(rename, {"stores", "navlist"}), HasSubstr(R"("Second")")) << rename;
  const std::string renamed = list("the list after the rename");
  EXPECT_THAT(Lines(renamed),
              ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                          "New tab/niDashboard New dashboard", "New tab/niDashboard Second"))
      << renamed;

  // A tab dropped after a dashboard of another tab is refused; a dashboard dropped before another moves.
  EXPECT_EQ(JsonRaw(request("a second tab", store + "task=new&newtype=niDashboardTab&parent=" +
                                                Node(renamed, "New menu") + "&"),
                    {"data"}),
            "null");
  // Two tabs are now called "New tab". Node on this list gives the second, empty one, while
  // "Second" sits in the first tab. The target can still be taken from the earlier list, because
  // its node has not changed since.
  const std::string withTab = list("the list with the second tab");
  const std::string refused = request("the refused drag", store + "task=DragAfter&sourceObj=" +
                                                             Node(withTab, "New tab") + "&targetObj=" +
                                                             Node(renamed, "Second") + "&");
  // A refused drag and an accepted one both answer null, so the reply data cannot tell them apart.
  // The comparison of the lists does.
  EXPECT_EQ(JsonRaw(refused, {"data"}), "null") << refused;
  // Nothing moved, yet every drag counts as a change of the settings.
  EXPECT_EQ(Lines(list("the list after the refused drag")), Lines(withTab));
  // The list that came with the reply is wrapped in a "data" member so that Lines can read it. If
  // the reply had brought no list, the wrapped text would not parse, and "<no list>" would fail
  // the comparison.
  EXPECT_EQ(Lines("{\"data\":" + JsonRaw(refused, {"stores", "navlist"}) + "}"), Lines(withTab)) << refused;
  const std::string moved = request("the accepted drag", store + "task=DragBefore&sourceObj=" +
                                                             Node(renamed, "Second") + "&targetObj=" +
                                                             Node(renamed, "New dashboard") + "&");
  EXPECT_EQ(JsonRaw(moved, {"data"}), "null") << moved;
  const std::string reordered = list("the list after the drag");
  // Each node is followed by its children before its next sibling, so the empty second tab comes
  // after both dashboards of the first. Only the order of the two dashboards has changed.
  EXPECT_THAT(Lines(reordered),
              ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                          "New tab/niDashboard Second", "New tab/niDashboard New dashboard",
                          "New menu/niDashboardTab New tab"))
      << reordered;

  // The nodes keep their item UIDs: after the swap each names the other dashboard.
  const std::string swapped = request("the swap", store + "task=SwapUIDs&items=%5B" + Node(reordered, "Second") +
                                                      "%2C" + Node(reordered, "New dashboard") + "%5D&");
  EXPECT_EQ(JsonRaw(swapped, {"data"}), R"({"succes":true})") << swapped;
  // The nodes stay in place and exchange their dashboards, so the lines "Second", "New dashboard"
  // become "New dashboard", "Second". The tabs and the menu are untouched.
  EXPECT_THAT(Lines(list("the list after the swap")),
              ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                          "New tab/niDashboard New dashboard", "New tab/niDashboard Second",
                          "New menu/niDashboardTab New tab"));
  EndSession(*client);
}

TEST_F(WebLiveStdioNavTree, TheDesignerEditsTheItemsOfTheActiveDashboardThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=dashboardItemList&";
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const auto list = [&](const std::string& name) { return request(name, store + "task=getAllList&"); };

  // Only a new dashboard of the navigation makes one active: it gets a chart in its centre.
  const std::string navigation = request("the navigation", "&type=groupedstore&storeid=navlist&task=getAllList&");
  // The session's first dashboard is not active yet. This step has to come before the item
  // requests below, since a container made without a parent needs an active dashboard to go to.
  const std::string dashboard = request("a new dashboard", "&type=groupedstore&storeid=navlist&task=new&"
                                                           "newtype=niDashboard&parent=" +
                                                               Node(navigation, "New tab") +
                                                               "&info=" + GlobalTableId.ToString() + "&");
  EXPECT_EQ(JsonRaw(dashboard, {"data"}), "null") << dashboard;
  const std::string first = list("the items");
  // The list holds the items of both dashboards, not just those of the active one. The two parents
  // have equal names here, and the panes tell the charts apart: the older one is in BottomPane,
  // the new one in CenterPane.
  EXPECT_THAT(Lines(first), ElementsAre("/niDashboard New dashboard", "New dashboard/DashelNativeChart New chart BottomPane",
                                        "/niDashboard New dashboard", "New dashboard/DashelNativeChart New chart CenterPane"))
      << first;
  EXPECT_EQ(JsonRaw(first, {"stores"}), "<missing>") << "reading the list refreshes nothing";
  // Node takes the last "New dashboard" of the list, which is the active one. Its new name "Board"
  // separates the two dashboards in the lines that follow.
  const std::string rename =
      request("the active dashboard's rename", store + "task=rename&item=" + Node(first, "New dashboard") +
                                                   "&newname=Board&");
  EXPECT_EQ(JsonRaw(rename, {"data"}), "[]");
  EXPECT_THAT(JsonRaw(rename, {"stores", "dashboardItemList"}), HasSubstr(R"("Board")")) << rename;

  // With no parent and no name given, the container lands in the active dashboard's BottomPane as
  // "New container".
  const std::string made = request("a new container", store + "task=new&newtype=container&");
  EXPECT_EQ(JsonRaw(made, {"data"}), "null") << made;
  EXPECT_NE(JsonRaw(made, {"stores", "uniqueattrnames"}), "<missing>") << "the settings changed";
  const std::string withBox = list("the items with the container");
  // With a container as its parent, the chart goes into that container and takes its CenterPane,
  // although the centre of the dashboard is already occupied.
  const std::string inside = request("a chart in the container", store + "task=new&newtype=nativechart&parent=" +
                                                                     Node(withBox, "New container") + "&info=" +
                                                                     GlobalTableId.ToString() + "&name=Inner&");
  EXPECT_EQ(JsonRaw(inside, {"data"}), "null") << inside;
  const std::string nested = list("the items with the nested chart");
  EXPECT_THAT(Lines(nested), ElementsAre("/niDashboard New dashboard", "New dashboard/DashelNativeChart New chart BottomPane",
                                         "/niDashboard Board", "Board/DashelNativeChart New chart CenterPane",
                                         "Board/DashelContainer New container BottomPane",
                                         "New container/DashelNativeChart Inner CenterPane"))
      << nested;

  // Only the container is named in the request; its child must be copied along without being asked
  // for.
  const std::string copied =
      request("the duplicate", store + "task=duplicate&items=%5B" + Node(nested, "New container") + "%5D&");
  const std::string copies = JsonRaw(copied, {"data", "DuplicatedItems"});
  EXPECT_THAT(copies, testing::StartsWith(R"([{"nodeid":")")) << copied;
  // The searched text spans the end of one entry and the start of the next, so it matches only if
  // the reply lists at least two duplicates.
  EXPECT_THAT(copies, HasSubstr(R"("type":"dashel"},{"nodeid":")")) << "the container and its child";

  // The container is taken from the list read before the duplication, so this moves the original.
  // In a newer list the copy has the same name and comes later, and Node would pick it instead.
  const std::string centred =
      request("the move to the centre", store + "task=changeposition&position=center&items=%5B" +
                                            Node(nested, "New container") + "%5D&");
  EXPECT_EQ(JsonRaw(centred, {"data"}), "null") << centred;
  const std::string after = list("the items after the changes");
  // The centre of the dashboard changes hands: the original container takes CenterPane and "New
  // chart" goes to BottomPane. The copy stays in BottomPane with an "Inner" of its own, so both
  // names now appear twice.
  EXPECT_THAT(Lines(after), ElementsAre("/niDashboard New dashboard", "New dashboard/DashelNativeChart New chart BottomPane",
                                        "/niDashboard Board", "Board/DashelNativeChart New chart BottomPane",
                                        "Board/DashelContainer New container CenterPane",
                                        "New container/DashelNativeChart Inner CenterPane",
                                        "Board/DashelContainer New container BottomPane",
                                        "New container/DashelNativeChart Inner CenterPane"))
      << after;

  // Dropped onto its own dashboard's node, a nested item moves to that dashboard's top level.
  const std::string boards = request("the navigation again", "&type=groupedstore&storeid=navlist&task=getAllList&");
  // The drop goes to the navigation's store although the dragged object comes from the item list.
  // Of the two charts called "Inner", Node picks the later one, inside the copied container.
  const std::string dropped =
      request("the drop onto its dashboard", "&type=groupedstore&storeid=navlist&task=DragOver&sourceObj=" +
                                                 Node(after, "Inner") + "&targetObj=" + Node(boards, "Board") + "&");
  EXPECT_EQ(JsonRaw(dropped, {"data"}), "[]") << dropped;
  // The parent changes from "New container" to "Board". Just this one line is looked for, so the
  // test says nothing about where the other items end up.
  EXPECT_THAT(Lines(list("the items after the drop")), testing::Contains("Board/DashelNativeChart Inner CenterPane"));
  EndSession(*client);
}

// The designer's clean-up of references that no mode uses answers and refreshes the settings.
TEST_F(WebLiveStdioNavTree, TheUnusedReferencesAreClearedThroughThePipe) {
  auto client = StartDesignerSession();
  const ReplyFrame reply = client->Request("&type=DeleteUnusedReferences&");
  CheckFrame(reply, "the clean-up", "application/json", "");
  // The check covers the start of the reply: empty data, then the refreshed stores beginning with
  // the attribute names. What follows is left open.
  EXPECT_THAT(reply.body, testing::StartsWith(R"({"data":[],"stores":{"uniqueattrnames":)")) << reply.body;
  EndSession(*client);
}

// The designer's object of a menu, a tab or a dashboard that leaves out its UID or names another is
// refused with nothing changed: the navigation, the dashboards and the save go on as before.
TEST_F(WebLiveStdioNavTree, AnObjectWithoutItsOwnUIDIsRefusedAndTheSessionGoesOn) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=navlist&";
  const std::string first = client->Request(store + "task=getAllList&").body;
  // Reads a node's settings as raw JSON text, so two reads can be compared character for character
  // and the text can be edited and sent back.
  const auto object = [&](const std::string& item) {
    const ReplyFrame read = client->Request("&type=GetSerializableInfo&item=" + item + "&");
    CheckFrame(read, "the object", "application/json", "");
    return JsonRaw(read.body, {"data"});
  };
  // The JSON has to be URL-encoded to fit in the request line. The whole body is returned, because
  // the callers compare error replies as well as successful ones.
  const auto write = [&](const std::string& item, const std::string& data) {
    const ReplyFrame reply =
        client->Request("&type=SetSerializableInfo&item=" + item + "&data=" + DudizezAzevoz::URLEncode(data) + "&");
    CheckFrame(reply, "the write", "application/json", "");
    return reply.body;
  };
  // The UID has a different member name per kind: "FUID" for menus and tabs, "UID" for dashboards.
  // The order of the rows matters, since the UIDs are collected in it and used by index below.
  const struct {
    const char* name;
    const char* node;
    const char* uidMember;
  } rows[] = {
      {"a menu", "New menu", "FUID"},
      {"a tab", "New tab", "FUID"},
      {"a dashboard", "New dashboard", "UID"},
  };
  const std::string other = DudizezAzevoz::TUID(0x0E1, 0x0E1).ToString();
  std::vector<std::string> uids;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string item = Node(first, row.node);
    const std::string before = object(item);
    const std::string uid = JsonText(before, {row.uidMember});
    // This has to stop the test. A missing member would read as "<missing>", nine characters long,
    // and the replacement below needs a UID that really occurs in the text.
    ASSERT_EQ(uid.size(), 32u) << before;
    uids.push_back(uid);
    const std::string refused =
        R"({"error":"Unable to load )" + std::string(row.node) + R"(. Its UID cannot be changed"})";
    // Only the first occurrence of the UID is exchanged; the rest of the object stays as it was
    // read, so the UID is the reason for the refusal.
    std::string renumbered = before;
    renumbered.replace(renumbered.find(uid), uid.size(), other);
    // The empty object covers the UID left out, the next write covers a UID of another object.
    // Both get the same message, which names the node and not the UID.
    EXPECT_EQ(write(item, "{}"), refused);
    EXPECT_EQ(write(item, renumbered), refused);
    EXPECT_EQ(object(item), before) << "nothing read";
  }
  // The entire reply is compared, so a changed name, order or UID anywhere in the navigation would
  // show.
  EXPECT_EQ(client->Request(store + "task=getAllList&").body, first);
  // Index 2 is the dashboard, the third row above. Opening it shows that the refused writes left
  // it reachable by its UID.
  const ReplyFrame board = client->Request("&type=changeDashboard&dashboard=" + uids[2] + "&");
  CheckFrame(board, "the dashboard", "application/json", "");
  EXPECT_EQ(JsonText(board.body, {"error"}), "<missing>") << board.body;

  // The whole object with its UID is written as before; the save keeps every UID.
  std::string menu = object(Node(first, "New menu"));
  // The name is replaced in the raw text, so everything else, the UID included, goes back exactly
  // as it was read. The name must be present in this exact form, as a failed search would make
  // replace throw.
  menu.replace(menu.find(R"("Name":"New menu")"), std::string(R"("Name":"New menu")").size(), R"("Name":"Main")");
  EXPECT_THAT(write(Node(first, "New menu"), menu), testing::StartsWith(R"({"data":[],"stores":{)"));
  // The tab's line changes as well, because Lines puts the parent's current name in front of it.
  EXPECT_THAT(Lines(client->Request(store + "task=getAllList&").body),
              ElementsAre("/extranone <none>", "/niDashboardMenu Main", "Main/niDashboardTab New tab",
                          "New tab/niDashboard New dashboard"));
  Exchange(*client, {"the save", "&type=UpdateProject&", R"({"data":{"success":true,"numcommits":0}})", ""});
  EndSession(*client);
  // The saved file is loaded into a fresh application, independent of the session that wrote it,
  // so the result depends on the file alone.
  DudizezAzevoz::TApplication saved(nullptr);
  DudizezAzevoz::TFileStream file((Root / "workspaces" / "alice" / "ws1" / "apps.lup").string(),
                                  DudizezAzevoz::fmOpenRead);
  saved.ReadFromStream(file);
  std::vector<std::string> names;
  // Groups and dashboards are stored separately, so each UID is looked up in both. A UID lost in
  // the save adds no name, and the list below comes out too short. The expected order is that of
  // the rows: menu, tab, dashboard.
  for (const std::string& uid : uids) {
    const DudizezAzevoz::TUID id = DudizezAzevoz::TUID::FromString(uid);
    if (const auto* group = saved.NavInfo().FGroups.Find(id)) names.push_back(group->Name);
    if (const auto* dashboard = saved.NavInfo().FindDashboard(id)) names.push_back(dashboard->DisplayName);
  }
  EXPECT_THAT(names, ElementsAre("Main", "New tab", "New dashboard"));
}

// The navigation's tasks on a menu, tab or dashboard that it does not hold, and the copy of a menu with
// tabs, are refused by name, with the navigation as it was.
TEST_F(WebLiveStdioNavTree, TasksOnNodesTheNavigationCannotTakeAreRefused) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=navlist&";
  const std::string first = client->Request(store + "task=getAllList&").body;
  // Well-formed, with 32 digits, so the requests get past the reading of the UID and fail at the
  // search for it.
  const std::string gone = "00000000000000770000000000000077";
  const std::string group = Escaped(R"({"itemid":")" + gone + R"(","type":"navinfogroup"})");
  const std::string dashboard = Escaped(R"({"itemid":")" + gone + R"(","type":"niDashboard"})");
  // The common end of the messages. With the task and the UID in front it reads "Unable to rename
  // 00000000000000770000000000000077: the navigation has no menu, tab or dashboard with this UID."
  const std::string missing = ": the navigation has no menu, tab or dashboard with this UID.";
  // A dashboard the navigation holds, named without the node that shows it.
  rapidjson::Document listed;
  // The list is parsed by hand because Node would add the "nodeid", which is the very member this
  // case has to leave out.
  listed.Parse(first.c_str(), first.size());
  std::string board;
  for (const rapidjson::Value& entry : listed["data"].GetArray())
    if (NameOf(entry) == "New dashboard") board = TextOf(entry, "itemid");
  const std::string withoutNode = Escaped(R"({"itemid":")" + board + R"(","type":"niDashboard"})");
  // The copy of a tab and a missing dashboard puts the valid entry first. The task must still be
  // refused as a whole, with no copy of the tab left behind, which the final comparison of the
  // lists confirms.
  const TExchange refusals[] = {
      {"the opening of a dashboard named without its node", store + "task=Open&item=" + withoutNode + "&",
       R"({"error":"Object is nullptr"})", ""},
      {"the rename of a group it does not hold", store + "task=rename&newname=x&item=" + group + "&",
       R"({"error":"Unable to rename )" + gone + missing + R"("})", ""},
      {"the rename of a dashboard it does not hold", store + "task=rename&newname=x&item=" + dashboard + "&",
       R"({"error":"Unable to rename )" + gone + missing + R"("})", ""},
      {"the copy of a group it does not hold", store + "task=duplicate&items=%5B" + group + "%5D&",
       R"({"error":"Unable to duplicate )" + gone + missing + R"("})", ""},
      {"the copy of a tab and a dashboard it does not hold",
       store + "task=duplicate&items=%5B" + Node(first, "New tab") + "%2C" + dashboard + "%5D&",
       R"({"error":"Unable to duplicate )" + gone + missing + R"("})", ""},
      {"the copy of a menu with a tab", store + "task=duplicate&items=%5B" + Node(first, "New menu") + "%5D&",
       R"({"error":"Unable to duplicate New menu: it holds menus or tabs, and only the dashboards of a group are copied."})",
       ""},
  };
  // The steps share one session, so each also shows that the refusals before it left the program
  // able to answer.
  for (const TExchange& step : refusals) Exchange(*client, step);
  EXPECT_EQ(client->Request(store + "task=getAllList&").body, first);
  EndSession(*client);
}

// A new dashboard is made before its first chart's table is read: without it, or with a malformed one,
// the request fails and the dashboard stays. A dashboard swapped with itself keeps its UID.
TEST_F(WebLiveStdioNavTree, ANewDashboardStaysWhenItsTableIsRefusedAndASwapWithItselfChangesNothing) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=navlist&";
  const std::string first = client->Request(store + "task=getAllList&").body;
  const std::string parent = Node(first, "New tab");
  Exchange(*client, {"a new dashboard without its table", store + "task=new&newtype=niDashboard&parent=" + parent + "&",
                     R"({"error":"Object is nullptr"})", ""});
  // "nouid" is present but cannot be read as a UID, so the request fails with a different message
  // from the one for a missing table.
  Exchange(*client, {"a new dashboard with a malformed table",
                     store + "task=new&newtype=niDashboard&parent=" + parent + "&info=nouid&",
                     R"({"error":"Invalid UID."})", ""});
  const std::string after = client->Request(store + "task=getAllList&").body;
  // One dashboard from the start and one from each failed request make three, all with the same
  // default name.
  EXPECT_THAT(Lines(after), ElementsAre("/extranone <none>", "/niDashboardMenu New menu",
                                        "New menu/niDashboardTab New tab", "New tab/niDashboard New dashboard",
                                        "New tab/niDashboard New dashboard", "New tab/niDashboard New dashboard"))
      << after;

  // Taken from the first list, so it names the original dashboard; in the later list Node would
  // pick the last of the three.
  const std::string self = Node(first, "New dashboard");
  const std::string swapped = client->Request(store + "task=SwapUIDs&items=%5B" + self + "%2C" + self + "%5D&").body;
  EXPECT_EQ(JsonRaw(swapped, {"data"}), R"({"succes":true})") << swapped;
  // Only the list itself is compared. It contains the item UIDs, so a UID lost or exchanged by the
  // swap would show even though the names are all equal.
  EXPECT_EQ(JsonRaw(client->Request(store + "task=getAllList&").body, {"data"}), JsonRaw(after, {"data"}));
  EndSession(*client);
}

}  // namespace
