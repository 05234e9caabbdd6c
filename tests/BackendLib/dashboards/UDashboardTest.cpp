#include "dashboards/UDashboard.h"

#include "UStreams.h"
#include "application/UApplication.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;

TLoadSave LoadContextOf(const TBXMLDocument& document) {
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  load.FromVersionInfo(document);
  return load;
}

std::string NodeBytes(const TBXMLNodePtr& node) {
  TStringStream stream;
  node->WriteToStream(stream);
  return stream.TakeData();
}

TBXMLNodePtr Child(const TBXMLNodePtr& node, const char* name) {
  const TBXMLNodePtr child = node ? node->FindChild(name) : nullptr;
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A new application (its dashboard "New dashboard" holds the native chart "New chart") with the view item
// "Sales chart" of three levels added to that dashboard, written by the code.
class DashboardDocument : public testing::Test {
 protected:
  TApplication App{nullptr};
  TBXMLDocumentPtr Document;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    TDashboard& dashboard = *App.NavInfo().Dashboards.front();
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Sales chart", dtLeftPane);
    TView& view = *item->FView;
    for (int32_t i = 1; i < 3; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    Document = App.WriteApplicationDocument(nullptr);
  }

  TBXMLNodePtr Dashboard() const {
    return Child(Child(Document->DocumentElement(), "NavInfo"), "Dashboards")->FChildNodes.front();
  }
  TBXMLNodePtr Item(size_t index) const { return Child(Dashboard(), "Dashels")->FChildNodes.at(index); }
  TBXMLNodePtr Level(size_t index) const { return Child(Child(Item(1), "View"), "ViewLevel")->FChildNodes.at(index); }
};

// Each row damages the written document in one place (more where a row needs it); every damaged document
// is refused by each whole-application read, the plain load that reloads and merges use and the read of
// a stored container, with a message that names the dashboard or view.
TEST_F(DashboardDocument, DocumentsThatCouldNotBeSavedAgainAreRefusedOnReading) {
  const auto erase = [](const TBXMLNodePtr& node, const char* name) {
    const TBXMLNodePtr child = Child(node, name);
    ASSERT_NE(child, nullptr);
    node->RemoveChild(child);
  };
  const auto levelUID = [&](size_t index) { return Child(Level(index), "FUID")->Value(); };
  const std::string firstLevel = levelUID(0);
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string message;
  } rows[] = {
      {"A1 item without FUID", [&] { erase(Item(0), "FUID"); },
       "Unable to load dashboard: New dashboard. Item New chart has no UID"},
      {"A2 item with an empty FUID", [&] { Child(Item(1), "FUID")->SetValue(""); },
       "Unable to load dashboard: New dashboard. Item Sales chart has no UID"},
      {"A3 unnamed item without FUID on a dashboard without display name",
       [&] {
         erase(Item(0), "FUID");
         erase(Item(0), "Name");
         erase(Dashboard(), "DisplayName");
       },
       "Unable to load dashboard: New_dashboard. Item DashelNativeChart has no UID"},
      {"V1 second level takes the first level's UID", [&] { Child(Level(1), "FUID")->SetValue(firstLevel); },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
      {"V2 records level takes the first level's UID", [&] { Child(Level(2), "FUID")->SetValue(firstLevel); },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
      // Without the level tree the view would keep both levels and fail every later save.
      {"V3 second level takes the first level's UID where no level tree orders the levels",
       [&] {
         Child(Level(1), "FUID")->SetValue(firstLevel);
         erase(Child(Item(1), "View"), "LevelAndOverlayList");
       },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
  };
  const struct {
    const char* name;
    std::function<void(TApplication&, const TBXMLDocumentPtr&)> read;
  } reads[] = {
      {"document",
       [](TApplication& app, const TBXMLDocumentPtr& document) {
         app.LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
       }},
      {"container",
       [](TApplication& app, const TBXMLDocumentPtr& document) {
         TStringStream stream;
         app.WriteProjectDocument(stream, "BXML", document);
         TStringStream input(stream.TakeData());
         app.ReadFromStream(input);
       }},
  };
  const std::string written = NodeBytes(Document->DocumentElement());
  for (const auto& row : rows) {
    // Each row damages a fresh copy, written again from the unchanged application.
    Document = App.WriteApplicationDocument(nullptr);
    row.damage();
    ASSERT_NE(NodeBytes(Document->DocumentElement()), written) << row.name;
    for (const auto& read : reads) {
      TApplication loaded(nullptr);
      EXPECT_EQ(ErrorText([&] { read.read(loaded, Document); }), row.message) << row.name << " / " << read.name;
    }
  }
}

TEST_F(DashboardDocument, TheWrittenDocumentLoadsAndSavesAgainUnchanged) {
  TApplication loaded(nullptr);
  loaded.LoadFromDocument(LoadContextOf(*Document), Document->DocumentElement());
  const TDashboard& dashboard = *loaded.NavInfo().Dashboards.front();
  ASSERT_EQ(dashboard.Items.size(), 2u);
  const auto* view = dynamic_cast<const TDashboardItemView*>(dashboard.Items[1].get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->FView->LevelCount(), 3);
  const TBXMLDocumentPtr again = loaded.WriteApplicationDocument(nullptr);
  EXPECT_EQ(NodeBytes(Child(again->DocumentElement(), "NavInfo")),
            NodeBytes(Child(Document->DocumentElement(), "NavInfo")));
}

}  // namespace
