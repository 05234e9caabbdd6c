/*
 * Sends cut, copy and paste requests to an application with a small dashboard tree and checks the
 * replies, the errors and what stays untouched. A successful copy answers with the buffer itself,
 * which the helpers parse back into the list of copied UIDs so that order and nesting can be
 * compared. The failing requests are checked for their message, for an unchanged update set or for
 * an unchanged App.CopyBuffer, which holds a pending paste-special form. What is copied depends on
 * the active dashboard, so the tests that copy dashboard items set or clear it first.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::ElementsAreArray;


// The UID goes into both fields without a look at any tree, so "nodeid" is not the real node ID of
// a dashboard item.
std::string ListItem(const std::string& type, const TUID& itemId) {
  return R"({"nodeid":")" + itemId.ToString() + R"(","itemid":")" + itemId.ToString() + R"(","type":")" + type + R"("})";
}
std::string ListItems(const std::vector<std::string>& items) {
  std::string text = "[";
  // The text already holds "[", so a size above 1 means that an item precedes and a comma is due.
  // No items give "[]".
  for (const std::string& item : items) text += (text.size() > 1 ? "," : "") + item;
  return text + "]";
}

TBXMLDocumentPtr ReadBuffer(const std::string& buffer) {
  TStringStream stream(buffer);
  return ReadBXMLContainer(stream, "");
}

// Keeps order and repeats. A buffer without the section and one with an empty section both give an
// empty list, so an empty result does not tell them apart.
std::vector<std::string> PastedUIDs(const std::string& buffer) {
  std::vector<std::string> uids;
  const TBXMLNodePtr copied = ReadBuffer(buffer)->DocumentElement()->FindChild("XMLTagCopiedIDs");
  if (!copied) return uids;
  for (const TBXMLNodePtr& child : copied->FChildNodes) {
    EXPECT_EQ(child->Name(), "PasteItem");
    uids.push_back(child->Value());
  }
  return uids;
}

// An application with the global table and a dashboard whose container Outer holds the
// container Inner (holding Leaf) and then the chart Side; Apart stands beside Outer.
class CutCopyPaste : public lu_test::TableSetFixture {
 protected:
  // The pointers are borrowed: Add moves each item into the dashboard and keeps what
  // AddDashboardItem returns.
  TDashboard* Dashboard = nullptr;
  TDashboardItem* Outer = nullptr;
  TDashboardItem* Inner = nullptr;
  TDashboardItem* Leaf = nullptr;
  TDashboardItem* Side = nullptr;
  TDashboardItem* Apart = nullptr;
  TRequestUpdateSet Updates;
  TUID Globals;

  // The base fixture is set up first, as App and DataSet come from it. Parents are added before
  // their children, and Inner before Side, which gives the order that the copy test expects.
  void SetUp() override {
    TableSetFixture::SetUp();
    Globals = DataSet.GetGlobalTable()->UID();
    Dashboard = App.NavInfo().AddDashboard("Main", "", TUID::TreeRootId(), TUID());
    Outer = Add(std::make_unique<TDashboardItemContainer>(Dashboard, "Outer", dtCenterPane), nullptr);
    Inner = Add(std::make_unique<TDashboardItemContainer>(Dashboard, "Inner", dtCenterPane), Outer);
    Leaf = Add(std::make_unique<TDashboardItemNativeChart>(Dashboard, "Leaf", dtCenterPane), Inner);
    Side = Add(std::make_unique<TDashboardItemNativeChart>(Dashboard, "Side", dtCenterPane), Outer);
    Apart = Add(std::make_unique<TDashboardItemNativeChart>(Dashboard, "Apart", dtBottomPane), nullptr);
  }
  // AddDashboardItem takes a node ID, so the parent's node is looked up by the item's UID. The
  // parent must therefore be in the tree already; a null parent means the top level.
  TDashboardItem* Add(std::unique_ptr<TDashboardItem> item, const TDashboardItem* parent) {
    const TUID parentNode = parent ? Dashboard->DashelTree.FindNode(parent->UID())->NodeId : TUID::TreeRootId();
    return Dashboard->AddDashboardItem(std::move(item), parentNode);
  }
  std::string Copy(const std::vector<const TDashboardItem*>& items) {
    std::vector<std::string> listed;
    for (const TDashboardItem* item : items) listed.push_back(ListItem("dashboarditem", item->UID()));
    return App.HandleCutCopyPaste({{"task", "copy"}, {"copypaste", "copy"}, {"items", ListItems(listed)}}, Updates);
  }
};

// What the handler answers for each task: its own tasks fail or answer, every other goes back to the
// list handler; no task changes the update flags.
TEST_F(CutCopyPaste, TaskTable) {
  const std::string cases = ListItem("table", Globals);
  const struct {
    const char* name;
    TRequestParameters params;
    // Part of the expected message, or null where the handler has to return an empty string
    // without throwing.
    const char* error;
  } rows[] = {
      {"Cut", {{"task", "cut"}, {"copypaste", "cut"}}, "obsolete request task"},
      {"CutBeforeAnyCheck", {{"task", "cut"}, {"items", "[{"}}, "obsolete request task"},
      {"PasteUnconfirmed", {{"task", "paste"}, {"copypaste", "pastespecial"}, {"item", cases}}, "Invalid paste."},
      {"PasteWithoutConfirmation", {{"task", "paste"}, {"item", cases}}, "Invalid paste."},
      {"CopyUnconfirmed", {{"task", "copy"}, {"copypaste", "paste"}}, "Invalid copy."},
      {"CopyItemsMalformed", {{"task", "copy"}, {"copypaste", "copy"}, {"items", "[{"}}, "JSON parsing failed"},
      {"PasteItemMalformed", {{"task", "paste"}, {"copypaste", "paste"}, {"item", "{"}}, "JSON parsing failed"},
      {"PasteToNoTable",
       {{"task", "paste"}, {"copypaste", "paste"}, {"tableid", TUID(0x99, 9).ToString()}},
       "Object is nullptr"},
      {"PasteToMalformedTable", {{"task", "paste"}, {"copypaste", "paste"}, {"tableid", "x"}}, "Invalid UID."},
      {"Paste",
       {{"task", "paste"}, {"copypaste", "paste"}, {"item", cases}},
       "Could not paste the copied data."},
      {"PasteAllIsAPlainPaste",
       {{"task", "pasteall"}, {"copypaste", "paste"}, {"item", cases}},
       "Could not paste the copied data."},
      {"PasteSpecial",
       {{"task", "pastespecial"}, {"copypaste", "paste"}, {"item", cases}},
       "Could not paste the copied data."},
      {"PasteIntoTableById",
       {{"task", "paste"}, {"copypaste", "paste"}, {"tableid", Globals.ToString()}},
       "Could not paste the copied data."},
      {"Rename", {{"task", "rename"}, {"copypaste", "copy"}}, nullptr},
      {"CopyComparedExactly", {{"task", "Copy"}, {"copypaste", "copy"}}, nullptr},
      {"CopyAll", {{"task", "copyall"}, {"copypaste", "copy"}}, nullptr},
      {"Past", {{"task", "past"}, {"copypaste", "paste"}}, nullptr},
      {"PasteCapital", {{"task", "Paste"}, {"copypaste", "paste"}}, nullptr},
      {"NoTask", {}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TRequestUpdateSet updates;
    if (row.error) {
      EXPECT_THAT(lu_test::ErrorText([&] { App.HandleCutCopyPaste(row.params, updates); }), testing::HasSubstr(row.error));
    } else {
      EXPECT_EQ(App.HandleCutCopyPaste(row.params, updates), "");
    }
    EXPECT_TRUE(updates.Empty());
    // Holds for "pastespecial" too: a paste that fails leaves no form behind.
    EXPECT_EQ(App.CopyBuffer, nullptr);
  }
}

// A plain paste that fails leaves an open paste-special dialog as it was; one that cannot start
// (the wrong confirmation) does too.
TEST_F(CutCopyPaste, FailedPlainPasteKeepsThePendingDialog) {
  const std::string cases = ListItem("table", Globals);
  App.CopyBuffer = std::make_unique<TFormPasteSpecial>(App, "", nullptr, TUID());
  // Kept for comparing addresses, to show that the same form is still there and not a new one in
  // its place.
  const TFormPasteSpecial* pending = App.CopyBuffer.get();
  EXPECT_THAT(lu_test::ErrorText([&] {
                App.HandleCutCopyPaste({{"task", "paste"}, {"copypaste", "paste"}, {"item", cases}}, Updates);
              }),
              testing::HasSubstr("Could not paste the copied data."));
  EXPECT_EQ(App.CopyBuffer.get(), pending);
  // Without "copypaste" the request is refused earlier than the first one, which got as far as
  // pasting.
  EXPECT_THAT(lu_test::ErrorText([&] { App.HandleCutCopyPaste({{"task", "paste"}, {"item", cases}}, Updates); }),
              testing::HasSubstr("Invalid paste."));
  EXPECT_EQ(App.CopyBuffer.get(), pending);
}

// The buffer is a "BXML" container: the version header, the copied UIDs in order, then the
// application's own sections, which read back as the application.
TEST_F(CutCopyPaste, CopyBufferLayout) {
  // Out of order and with a repeat, to show that the buffer neither sorts the UIDs nor drops
  // duplicates.
  const std::vector<TUID> uids{TUID(0x5, 2), TUID(0x5, 1), TUID(0x5, 2)};
  const std::string buffer = BuildCopyBuffer(uids, App);
  ASSERT_GE(buffer.size(), 4u);
  EXPECT_EQ(buffer.substr(0, 4), "BXML");
  const TBXMLNodePtr root = ReadBuffer(buffer)->DocumentElement();
  EXPECT_EQ(root->Name(), "LumoraProjectFile");
  std::vector<std::string> sections;
  for (const TBXMLNodePtr& child : root->FChildNodes) sections.push_back(child->Name());
  // The same application written without copied UIDs gives the expected sections. With sections V,
  // S and T, the buffer must hold V, XMLTagCopiedIDs, S, T.
  const TBXMLNodePtr plain = App.WriteApplicationDocument(nullptr)->DocumentElement();
  std::vector<std::string> expected{plain->FChildNodes.front()->Name(), "XMLTagCopiedIDs"};
  for (size_t i = 1; i < plain->FChildNodes.size(); ++i) expected.push_back(plain->FChildNodes[i]->Name());
  EXPECT_THAT(sections, ElementsAreArray(expected));
  EXPECT_EQ(expected.front(), "LumoraVersionInfo");
  EXPECT_THAT(PastedUIDs(buffer), ElementsAre(uids[0].ToString(), uids[1].ToString(), uids[2].ToString()));

  // A plain load into an empty application has to cope with the additional section and still find
  // the table and the dashboard.
  TApplication copy(nullptr);
  TStringStream stream(buffer);
  copy.ReadFromStream(stream);
  EXPECT_NE(copy.MultiDataSet().Tables.Find(Globals), nullptr);
  EXPECT_NE(copy.NavInfo().FindDashboard(Dashboard->UID()), nullptr);
}

// Each container is followed by what it holds, each child by its own children; nothing changes.
TEST_F(CutCopyPaste, CopyOfNestedContainersListsChildrenAfterParents) {
  // Children are added for the active dashboard; without one, the copy holds just the selection,
  // as the next test shows.
  App.NavInfo().FDashboards.SetActiveDashboard(Dashboard);
  const std::string buffer = Copy({Apart, Outer});
  // Apart comes first because it was selected first, although Outer precedes it in the dashboard.
  // Leaf comes before Side because Inner's children follow Inner directly.
  EXPECT_THAT(PastedUIDs(buffer), ElementsAre(Apart->UID().ToString(), Outer->UID().ToString(),
                                              Inner->UID().ToString(), Leaf->UID().ToString(),
                                              Side->UID().ToString()));
  EXPECT_TRUE(Updates.Empty());
  // Outer, Inner, Leaf, Side and Apart are all still in the tree.
  EXPECT_EQ(Dashboard->DashelTree.size(), 5u);
}

TEST_F(CutCopyPaste, CopyWithoutActiveDashboardCopiesTheSelection) {
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_THAT(PastedUIDs(Copy({Outer})), ElementsAre(Outer->UID().ToString()));
  // A request without "items" is no error: it gives a readable buffer that lists no UIDs.
  EXPECT_THAT(PastedUIDs(App.HandleCutCopyPaste({{"task", "copy"}, {"copypaste", "copy"}}, Updates)),
              ElementsAre());
}

}  // namespace
