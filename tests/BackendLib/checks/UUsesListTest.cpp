/*
 * Builds an application in which two expressions of the global table name a dashboard item and a
 * dashboard, then asks a TUsesList which UIDs are in use. Use passes upwards, from a named item to
 * the dashboard that holds it. The list is built from the application after the references are in
 * place.
 */
#include "checks/UUsesList.h"

#include "application/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The escape is a literal of its own because a hex escape takes in every hex digit that follows:
// written together with the kind D, it would be read as one number.
std::string Marked(char kind, const TUID& uid) { return std::string("\x1b") + kind + uid.ToString() + "\x1b" + kind; }

// Two dashboards with one item each; an expression of the global table names the first dashboard's
// item, a second one the second dashboard itself.
TEST(UsesList, ADashboardIsUsedThroughItselfOrThroughOneOfItsItems) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  TNavInfo& nav = app.NavInfo();
  TDashboard* byItem = nav.AddDashboard("ByItem", "", TUID::TreeRootId(), TUID());
  TDashboard* byName = nav.AddDashboard("ByName", "", TUID::TreeRootId(), TUID());
  TDashboard* unused = nav.AddDashboard("Unused", "", TUID::TreeRootId(), TUID());
  TDashboardItem* used = byItem->AddDashboardItem(std::make_unique<TDashboardItemView>(byItem), TUID::TreeRootId());
  // Gives the unused dashboard an item too, so that merely having one does not count as use.
  TDashboardItem* idle = unused->AddDashboardItem(std::make_unique<TDashboardItemView>(unused), TUID::TreeRootId());
  TTable* globals = app.MultiDataSet().GetGlobalTable();
  const auto addExpression = [&](const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->SetExpression(text);
    return globals->AddAttribute(std::move(item), false, false);
  };
  addExpression("ShowsItem", "activate(" + Marked('S', used->UID()) + ")");
  addExpression("ShowsDashboard", "activate(" + Marked('D', byName->FUID) + ")");
  const TUsesList uses(app);
  const struct {
    const char* name;
    TUID uid;
    bool used;
  } rows[] = {
      {"ItemNamedByAnExpression", used->UID(), true},
      {"DashboardOfThatItem", byItem->FUID, true},
      {"DashboardNamedByAnExpression", byName->FUID, true},
      {"DashboardNothingNames", unused->FUID, false},
      {"ItemNothingNames", idle->UID(), false},
      {"UnknownUID", TUID(0x99, 0x99), false},
  };
  for (const auto& row : rows) EXPECT_EQ(uses.IsUsed(row.uid), row.used) << row.name;
}

}  // namespace
