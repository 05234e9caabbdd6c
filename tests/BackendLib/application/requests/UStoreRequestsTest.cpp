// The store requests of the designer and the viewer: who may ask for which store, the store names,
// what the stores answer when nothing is active, and the search-box query.

#include "application/document/UApplication.h"
#include "controls/UFilterSearchBox.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "merge/UMergeConflict.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;

// Grouped and lazy requests are refused with this same text, so a row expecting it proves a
// missing right, and any other error proves that the rights check was passed.
const std::string Unauthorized = "Unauthorized designer groupedstore query.";

// An application on a core whose session has developer rights until a test takes them away.
class StoreRequests : public testing::Test {
 protected:
  // Runs after the members below are constructed, so Core and App exist before the seed is fixed.
  // UIDs created in a test body then repeat from run to run.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // The reply, or the text of the error the request fails with.
  std::string Grouped(const TRequestParameters& params) {
    // Updates belongs to the fixture and collects what the requests of a test ask for. It is not
    // cleared between calls, so a test that checks it twice has to reset it itself.
    return ReplyOrError([&] { return App.HandleStoreRequest(params, Updates); });
  }
  std::string Lazy(const TRequestParameters& params) {
    // Mind the names: the lazy stores are served by HandleGroupedStoreRequest, the grouped ones by
    // HandleStoreRequest. Swapping the two calls changes which store names are known.
    return ReplyOrError([&] { return App.HandleGroupedStoreRequest(params, Updates, nullptr); });
  }
  std::string Query(const TRequestParameters& params) {
    return ReplyOrError([&] { return App.HandleQueryStoreRequest(params); });
  }
  // Lets one table hold replies and failures alike: the prefix "error: " tells a failure from a
  // reply with the same words. Only lu::exception becomes text; another exception leaves the
  // helper and fails the test.
  template <typename F>
  static std::string ReplyOrError(F&& request) {
    try {
      return request();
    } catch (const lu::exception& e) {
      return std::string("error: ") + e.what();
    }
  }

  // Must stay declared before App, which is given the raw pointer: members are built in this order
  // and destroyed in reverse, so the core outlives the application using it.
  std::unique_ptr<TCore> Core = lu_test::DesignerCore();
  TApplication App{Core.get()};
  TRequestUpdateSet Updates;
};

TEST_F(StoreRequests, WhoMayAskForWhichStore) {
  // Developer rights need two things at once, designer mode and a super admin name. The last two
  // sessions each lack one of them, which shows that neither is enough alone.
  enum TSession { Designer, SuperAdminOnly, DesignerModeOnly };
  enum TKind { GroupedStore, LazyStore };
  const struct {
    const char* name;
    TSession session;
    TKind kind;
    const char* store;
    const char* task;
    // Where a permitted request still fails, the error shows how far it got. "Invalid UID." for
    // the values store of a designer, for example, comes from a request that passed the rights
    // check but carries only a store and a task.
    std::string reply;
  } rows[] = {
      {"favourites for anyone", SuperAdminOnly, GroupedStore, "favorites", "",
       "error: Invalid url parameters: : "},
      {"the navigation's whole list for anyone", SuperAdminOnly, GroupedStore, "navlist", "getAllList",
       R"([{"nodeid":0,"parentid":"-1","name":"<none>","type":"extranone"}])"},
      {"a navigation task for designers", SuperAdminOnly, GroupedStore, "navlist", "rename", "error: " + Unauthorized},
      {"the table tree for designers", DesignerModeOnly, GroupedStore, "attrlist", "getAllList",
       "error: " + Unauthorized},
      {"the levels for designers", SuperAdminOnly, GroupedStore, "levellist", "getAllList", "error: " + Unauthorized},
      {"a filter bar task for designers", SuperAdminOnly, GroupedStore, "filterslist", "delete",
       "error: " + Unauthorized},
      {"a header filter task for designers", DesignerModeOnly, GroupedStore, "headerfilterslist",
       "ToggleFiltersView", "error: " + Unauthorized},
      {"a filter bar task of a designer without an active dashboard", Designer, GroupedStore, "filterslist", "delete",
       "[]"},
      {"a name no store has, without rights", SuperAdminOnly, GroupedStore, "nosuchstore", "",
       "error: " + Unauthorized},
      {"the levels of a designer", Designer, GroupedStore, "levellist", "getAllList", "[]"},
      {"a navigation task of a designer", Designer, GroupedStore, "navlist", "nothing",
       "error: Invalid URL parameters: : nothing"},
      {"the values store for designers", SuperAdminOnly, LazyStore, "AttrUVList", "", "error: " + Unauthorized},
      {"the node information for designers", DesignerModeOnly, LazyStore, "nodeinfo", "", "error: " + Unauthorized},
      {"the values store of a designer", Designer, LazyStore, "AttrUVList", "", "error: Invalid UID."},
      {"the node information of a designer", Designer, LazyStore, "nodeinfo", "",
       "error: Invalid data type."},
  };
  for (const auto& row : rows) {
    // SuperAdminOnly gives mode false and name "designer", DesignerModeOnly gives true and an
    // empty name, Designer gives true and "designer". Both fields are set for each row, so no row
    // inherits the rights of the one before.
    Core->DesignerMode = row.session != SuperAdminOnly;
    Core->UserSession.SuperAdminUserName = row.session == DesignerModeOnly ? "" : "designer";
    // The task is sent even when it is empty, and no type is sent. That is why the favourites
    // error ends in two empty places, ": : ".
    const TRequestParameters params{{"storeid", row.store}, {"task", row.task}};
    EXPECT_EQ(row.kind == GroupedStore ? Grouped(params) : Lazy(params), row.reply) << row.name;
  }
}

TEST_F(StoreRequests, AnApplicationWithoutCoreHasNoRights) {
  // With no core there is no session to read rights from. Both entry points have to answer this
  // with the ordinary refusal instead of reaching through the null pointer.
  TApplication alone(nullptr);
  TRequestUpdateSet updates;
  // ErrorText gives the bare message, so the expected text has no "error: " prefix here, unlike in
  // the tests that use the fixture's helpers.
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              alone.HandleStoreRequest({{"storeid", "attrlist"}}, updates);
            }),
            Unauthorized);
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              alone.HandleGroupedStoreRequest({{"storeid", "AttrUVList"}}, updates, nullptr);
            }),
            Unauthorized);
}

// The session keeps its developer rights here, which is what makes "Unknown store." visible:
// without rights an unknown name gets the refusal instead, as the "nosuchstore" row above shows.
TEST_F(StoreRequests, StoreNamesAreExact) {
  const struct {
    const char* name;
    const char* store;
    std::string grouped;
    // The two kinds have separate sets of names. "AttrUVList" is unknown as a grouped store but
    // gets as far as "Invalid UID." as a lazy one, and "levellist" is known only as a grouped one.
    std::string lazy;
  } rows[] = {
      {"another letter case", "AttrList", "error: Unknown store.", "error: Unknown store."},
      {"the values store's name in lower case", "attruvlist", "error: Unknown store.", "error: Unknown store."},
      {"no name", "", "error: Unknown store.", "error: Unknown store."},
      {"a lazy store asked as a grouped one", "AttrUVList", "error: Unknown store.", "error: Invalid UID."},
      {"a grouped store asked as a lazy one", "levellist", "[]", "error: Unknown store."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Grouped({{"storeid", row.store}}), row.grouped) << row.name;
    EXPECT_EQ(Lazy({{"storeid", row.store}}), row.lazy) << row.name;
  }
}

TEST_F(StoreRequests, WhatTheStoresOfTheActiveViewAndDashboardAnswer) {
  const struct {
    const char* store;
    // The idle answer is an empty list even for the task "nothing", which no store here supports:
    // with nothing active, the task is not rejected.
    std::string idle;
    // Once something is active the task counts, and three of the stores reject "nothing". The
    // overlays answer an empty object instead of an empty list, so the two states stay
    // distinguishable there too.
    std::string active;
  } rows[] = {
      {"levellist", "[]", "error: Unsupported task: nothing"},
      {"leveloverlays", "[]", "{}"},
      // The active dashboard answers the filter stores; the requests here name no type.
      {"filterslist", "[]", "error: Invalid URL parameters: : nothing"},
      {"headerfilterslist", "[]", "error: Invalid URL parameters: : nothing"},
  };
  // A new application: one dashboard with a native chart, which shows no view; and a view beside it.
  App.InitNewApplication();
  App.Opened = true;
  for (const auto& row : rows) EXPECT_EQ(Grouped({{"storeid", row.store}, {"task", "nothing"}}), row.idle) << row.store;
  TNavInfo& navigation = App.NavInfo();
  // An assertion that stops the test, since front() on an empty list would be undefined. The same
  // holds for the check before Dashels[0].
  ASSERT_EQ(navigation.FDashboards.size(), 1u);
  TDashboard* dashboard = navigation.FDashboards.front().get();
  ASSERT_EQ(dashboard->Dashels.size(), 1u);
  // Kept as a UID because the active item is chosen by UID, not by pointer.
  const TUID nativeChart = dashboard->Dashels[0]->UID();
  // The dashboard takes ownership of the view, which also gets a plain pointer back to that
  // dashboard.
  dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard, "View", dtBottomPane),
                              TUID::TreeRootId());
  navigation.FDashboards.ActiveDashboard = dashboard;
  // An active dashboard alone is not enough for the level stores; they also need an active item,
  // and the next step shows that this item must have a view.
  EXPECT_EQ(Grouped({{"storeid", "levellist"}, {"task", "nothing"}}), "[]") << "no active item";
  navigation.SetActiveDashboardItem(nativeChart);
  EXPECT_EQ(Grouped({{"storeid", "leveloverlays"}, {"task", "nothing"}}), "[]") << "an active item without a view";
  // The empty UID makes the first view or native item that is not collapsed active: with the native
  // chart collapsed, the view.
  dashboard->Dashels[0]->ToggleCollapsed();
  navigation.SetActiveDashboardItem(TUID());
  for (const auto& row : rows)
    EXPECT_EQ(Grouped({{"storeid", row.store}, {"task", "nothing"}}), row.active) << row.store;
}

TEST_F(StoreRequests, TheColourListIsTheColourManagers) {
  EXPECT_EQ(Grouped({{"storeid", "colorlist"}, {"task", "getAllList"}}), "[]");
  // With a type given, the error shows its order: first the type, then the task. Without one, the
  // same text reads ": nothing" after the colon, as in the filter rows above.
  EXPECT_EQ(Grouped({{"storeid", "colorlist"}, {"task", "nothing"}, {"type", "groupedstore"}}),
            "error: Invalid URL parameters: groupedstore: nothing");
  Core->DesignerMode = false;
  Core->UserSession.SuperAdminUserName = "";
  EXPECT_EQ(Grouped({{"storeid", "colorlist"}, {"task", "getAllList"}}), "error: " + Unauthorized);
}

TEST_F(StoreRequests, SetVarsAsksForTheSettingsEvenWhenItFails) {
  EXPECT_EQ(Lazy({{"storeid", "nosuchstore"}, {"task", "setvars"}}), "error: Unknown store.");
  // The set already holds ruSettings although the store was unknown, so the request for settings
  // is recorded before the store name is looked up.
  EXPECT_EQ(Updates, TRequestUpdateSet{ruSettings});
  // Without this reset, the ruSettings of the first call would still be there and the next check
  // would fail.
  Updates = {};
  EXPECT_EQ(Lazy({{"storeid", "nosuchstore"}, {"task", "getAllList"}}), "error: Unknown store.");
  EXPECT_TRUE(Updates.Empty()) << "other tasks ask for nothing";
  // Taking away one of the two rights is enough for a refusal. The refusal comes before the
  // settings are asked for, so even "setvars" leaves the set empty.
  Core->DesignerMode = false;
  EXPECT_EQ(Lazy({{"storeid", "AttrUVList"}, {"task", "setvars"}}), "error: " + Unauthorized);
  EXPECT_TRUE(Updates.Empty()) << "refused before";
}

TEST_F(StoreRequests, TheConflictListDropsTheLastConflictAfterAnsweringIt) {
  // No merge conflict object exists yet, and the task fails on that before it looks at any items.
  EXPECT_EQ(Grouped({{"storeid", "conflictslist"}, {"task", "MarkResolved"}}), "error: Object is nullptr");
  App.MergeConflict = std::make_unique<TApplicationMergeConflict>();
  App.RaiseMergeWarning("a warning");
  ASSERT_EQ(App.MergeConflict->ChildConflicts.size(), 1u);
  TSmallGroupedListItem item;
  // The conflict is identified by its UID alone; the other fields of the item keep their defaults.
  item.Item.UID = App.MergeConflict->ChildConflicts.front()->FUID;
  const TBXMLNodePtr node = MakeBXMLNode("item");
  // Writes the item into the node in the front end's JSON form, so that the request below carries
  // the item as a browser would send it, wrapped in brackets as a list of one.
  item.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  const TRequestParameters resolve{
      {"storeid", "conflictslist"}, {"task", "MarkResolved"}, {"items", "[" + node->WriteJSONText() + "]"}};
  // An empty list is valid and resolves nothing: the reply is empty, just as on success, so only
  // hasConflicts tells the two apart.
  EXPECT_EQ(Grouped({{"storeid", "conflictslist"}, {"task", "MarkResolved"}, {"items", "[]"}}), "");
  EXPECT_TRUE(App.hasConflicts()) << "a conflict is left";
  EXPECT_EQ(Grouped(resolve), "");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  EXPECT_FALSE(App.hasConflicts());
  // The same error as at the start of the test: with its last conflict the whole merge conflict
  // object is gone, so resolving twice fails instead of being ignored.
  EXPECT_EQ(Grouped(resolve), "error: Object is nullptr");
}

// A table with a plain attribute and a control.
class QueryStore : public lu_test::AttributeFixture {};

TEST_F(QueryStore, OnlyTheSearchOfASearchBox) {
  TTableItem* attribute = Plain(adtString, {"a"});
  // The table owns the control; the returned pointer is only used to read its UID.
  TTableItem* control = Table->AddAttribute(std::make_unique<lu_test::TTestControl>("Control"), false, false);
  // The task is appended to this text, so an empty task leaves it ending in the colon and space.
  const std::string refused = "Query store type unknown or incorrect: ";
  const struct {
    const char* name;
    const char* task;
    std::string item;
    // The rows show the order of the checks. A wrong task is refused even with a valid item, then
    // a missing or malformed UID gives "Invalid UID.", and a well-formed UID that leads to no
    // search box is refused with the task's name.
    std::string error;
  } rows[] = {
      {"no task", "", attribute->UID().ToString(), refused},
      {"another task", "searchbox", control->UID().ToString(), refused + "searchbox"},
      {"no item", "searchboxfilter", "", "Invalid UID."},
      {"a malformed item", "searchboxfilter", "xyz", "Invalid UID."},
      {"an item nothing has", "searchboxfilter", TUID(7, 7).ToString(), refused + "searchboxfilter"},
      {"an attribute", "searchboxfilter", attribute->UID().ToString(), refused + "searchboxfilter"},
      {"a control of another kind", "searchboxfilter", control->UID().ToString(), refused + "searchboxfilter"},
  };
  for (const auto& row : rows) {
    const TRequestParameters params{{"task", row.task}, {"item", row.item}, {"value", "a"}};
    EXPECT_EQ(ErrorText<lu::exception>([&] { App.HandleQueryStoreRequest(params); }), row.error) << row.name;
  }
}

// A search box answers the values of its values set that hold the typed text, in any letter case.
TEST_F(QueryStore, ASearchBoxAnswersItsMatchingValues) {
  // Chosen for the search "AP" below: "Apple" starts with it and "grape" holds it in the middle,
  // while "pear" has both letters but in the other order.
  TTableItem* attribute = Plain(adtString, {"Apple", "pear", "grape"});
  auto owned = std::make_unique<TFilterSearchBox>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Fruit");
  owned->SetDisplayName("Fruit");
  // Without a dashboard no gray values are computed: every value counts as available.
  owned->FUnavailableHidden = uhShowAll;
  // Ties the box to the attribute whose values it offers; it has to be set before UpdateValuesSet
  // fills the values set.
  owned->FAttributeName = TTableItemRef{{attribute->UID(), attribute->Name()}};
  // The move leaves owned empty, so the box is reached through the returned pointer from here on.
  // The cast holds because the item just added is that very search box.
  auto* box = static_cast<TFilterSearchBox*>(Table->AddAttribute(std::move(owned), false, false));
  box->UpdateValuesSet();
  const auto search = [&](const std::string& value) {
    return App.HandleQueryStoreRequest({{"task", "searchboxfilter"}, {"item", box->UID().ToString()}, {"value", value}});
  };
  // The search box selects its first value until the end user picks another.
  EXPECT_EQ(search("AP"), R"([{"id":0,"label":"Apple","selected":true,"filteredbyothers":true},)"
                          R"({"id":1,"label":"grape","selected":false,"filteredbyothers":true}])");
  // No match is an empty list, not an error.
  EXPECT_EQ(search("kiwi"), "[]");
}

// The request handler passes the store requests of any logged-in session on; the model refuses
// what the session may not ask for.
TEST(StoreRequestTypes, TheModelChecksTheRights) {
  // This test has no fixture, so it has to fix the seed itself.
  SetUUIDSeed(FixedUUIDSeed());
  TWebLive webLive(std::make_unique<TCore>(atWebLive, std::string(R"({"DefaultEnvironment": "_legacy"})")));
  // Declared after webLive because it uses the core that webLive owns; it is therefore destroyed
  // first.
  TApplication application(&webLive.Core());
  // Connects the request handler to the model of this application, so that the store requests sent
  // through doGet reach it.
  webLive.DataSet = &application.MultiDataSet();
  const auto get = [&](const std::string& query) { return webLive.doGet(query).TakeText(); };
  ASSERT_EQ(get("&type=.init&"), R"({"data":{"success":true}})");
  // A user id makes the session a logged-in one without giving it developer rights, so the
  // refusals below come from the model and not from the login check.
  webLive.Core().UserSession.UserId = "7";
  const std::string unauthorized = R"({"error":"Unauthorized designer groupedstore query."})";
  EXPECT_EQ(get("&type=groupedstore&storeid=attrlist&task=getAllList&"), unauthorized);
  EXPECT_EQ(get("&type=lazystore&storeid=AttrUVList&"), unauthorized);
  // The query store needs no developer rights: the same session is told that its task is unknown,
  // not that it is unauthorized.
  EXPECT_EQ(get("&type=QueryStore&task=x&"), R"({"error":"Query store type unknown or incorrect: x"})");
  // From here on the same web session has developer rights, and the same two kinds of request get
  // past the check.
  lu_test::LogInAsDesigner(webLive);
  // The handler wraps a reply in "data" and a failure in "error"; the text inside is what the
  // fixture's tests get from the application directly.
  EXPECT_EQ(get("&type=groupedstore&storeid=levellist&task=getAllList&"), R"({"data":[]})");
  EXPECT_EQ(get("&type=lazystore&storeid=AttrUVList&task=setvars&"), R"({"error":"Invalid UID."})");
}

}  // namespace
