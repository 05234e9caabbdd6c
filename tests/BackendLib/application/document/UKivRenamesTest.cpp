/*
 * Checks how function and variable names in stored expressions are brought up to date when an
 * older document is loaded. The usual route builds an application with one expression attribute,
 * writes it as a document and reads it back under a chosen version; that version selects the
 * passes, and each pass renames or retires names in the text. Other tests ask for the list of
 * passes directly or apply a single pass to an application in memory. A retired name becomes the
 * word deprecated, preceded by a comment that keeps the old name.
 */
#include "application/document/UKivRenames.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "data/UTableDatasource.h"
#include "log/ULogging.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

const TUID Orders(0x10, 1), Formula(0x11, 1);

// The table Orders of a new application (seeded first: the application draws UIDs).
TTable* AddOrders(TApplication& app) {
  app.InitNewApplication();
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FUID = Orders;
  orders->FName = "Orders";
  return app.MultiDataSet().AddTable(std::move(orders), TUID::TreeRootId(), 0);
}

// The expression attribute Formula of the table, holding text.
TAttributeExpression* AddFormula(TTable& table, const std::string& text) {
  // The attribute is complete before it is added, since ownership passes to the table on that
  // call. The returned pointer is the same object, so the cast back is valid.
  auto formula = std::make_unique<TAttributeExpression>(nullptr);
  formula->SetName("Formula");
  formula->SetExpression(text);
  formula->FUID = Formula;
  return static_cast<TAttributeExpression*>(
      table.AddAttributeWithNode(std::move(formula), false, false, TUID::TreeRootId(), 0));
}

// An application whose one expression attribute holds text, written and read back as a document of
// the given version.
std::string RenamedThroughLoad(const std::string& text, int32_t major, int32_t minor) {
  // Must come before AddOrders, whose new application draws UIDs.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TTable* table = AddOrders(app);
  AddFormula(*table, text);
  const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);

  TApplication read(nullptr);
  // The text is written as it stands and becomes old through the version given here, so a row can
  // use any wording without needing an old document.
  read.tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(minor, {})), document->DocumentElement());
  // The lookup creates nothing, so an attribute lost in loading gives null and shows up as the
  // text <missing>.
  const auto* loaded =
      dynamic_cast<const TAttributeExpression*>(read.MultiDataSet().GetAttributeByUIDNoCreate(Formula));
  return loaded != nullptr ? loaded->Expression() : "<missing>";
}

// A pass runs when the document's version lies below its gate. For percentile at 179 and 189, a
// major pass first gives deprecated_percentile and a minor pass then retires that name; with minor
// 210 the second pass is off and the intermediate name stays. Within one pass each name is
// replaced once, so sortnodes becomes sort and not listsort. A new name that the expression itself
// assigns, such as listjoin, is not used, as the call would then meet the variable.
TEST(KivRenames, ExpressionsOfOldDocumentsTakeTodaysNames) {
  const struct {
    const char* name;
    int32_t major;
    int32_t minor;
    std::string before;
    std::string after;
  } rows[] = {
      {"NewestVersionRunsNoPass", CurrentMajorFormatVersion, CurrentMinorFormatVersion,
       "sortnodes(a) + percentile(b) + e", "sortnodes(a) + percentile(b) + e"},
      {"NoChainingWithinOnePass", 125, 210, "sortnodes(a) + sort(b)", "sort(a) + listsort(b)"},
      {"ChainingAcrossPassesEndsRetired", 179, 189, "percentile(a, 0.5)",
       "/*deprecated_percentile*/deprecated(a, 0.5)"},
      {"AnyLetterCase", 179, 189, "PerCentile(a, 0.5)", "/*deprecated_percentile*/deprecated(a, 0.5)"},
      {"WithoutTheMinorGateTheIntermediateStays", 179, 210, "percentile(a)", "deprecated_percentile(a)"},
      {"RenameAcrossManyPasses", 43, 100, "str(a)", "/*deprecatedtext*/deprecated(a)"},
      {"AssignedNameIsNotRenamedInto", 51, 210, "listjoin := 1; setjoin(a) + setmin(b)",
       "listjoin := 1; setjoin(a) + listmin(b)"},
      {"StringsCommentsAndBracesUntouched", 125, 210,
       "sortnodes(\"sortnodes\") /* sortnodes */ + {sortnodes} // sortnodes",
       "sort(\"sortnodes\") /* sortnodes */ + {sortnodes} // sortnodes"},
      {"WholeTokensOnly", 125, 210, "sortnodesx + xsortnodes + sortnodes", "sortnodesx + xsortnodes + sort"},
      {"PosexArgumentsKeepTheirOrder", 44, 210, "posex(a, b)",
       "/* posex->pos: swap first two arguments*/deprecated(a, b)"},
      {"BareERetiredUnderMajor44", 43, 210, "e * 2 + nanx", "/*e*/deprecated * 2 + nanx"},
      {"ReplacementWithArguments", 50, 210, "currentdashboardpath + 1", "dashboardpath(currentdashboard) + 1"},
      {"PercentStartsACommentBefore57", 56, 210, "sortnodes(a) % sortnodes(b)", "sort(a)  //  sortnodes(b)"},
      {"PercentIsAnOperatorFrom57", 125, 210, "a % sortnodes(b)", "a % sort(b)"},
      {"LineBreaksAndTabsKept", 125, 210, "sortnodes(a,\n\tb)", "sort(a,\n\tb)"},
      {"AnOldNameIsNoPartOfADottedName", 125, 210, "sortnodes.x + y.sortnodes", "sort.x + y.sortnodes"},
  };
  // The row's name is printed on a mismatch, and the loop goes on to the remaining rows.
  for (const auto& row : rows) EXPECT_EQ(RenamedThroughLoad(row.before, row.major, row.minor), row.after) << row.name;
}

// Its compilation reports what is wrong with it; the renaming adds no line of its own.
TEST(KivRenames, AnUnreadableExpressionKeepsItsTextAndLogsNothing) {
  // Drops earlier messages, so the check at the end covers this load alone.
  TakeCollectedLogMessages();
  // The string is never closed, so the text cannot be split into names; even sortnodes before it
  // is left as it was.
  EXPECT_EQ(RenamedThroughLoad("sortnodes(\"open", 125, 210), "sortnodes(\"open");
  EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
}

TEST(KivRenames, PassesFollowTheGatesInTableOrder) {
  EXPECT_TRUE(KivRenamePassesFor(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion))
                  .empty());
  // Only the last major gate and the last minor gate hold.
  const std::vector<TKivRenamePass> last =
      KivRenamePassesFor(TLoadSave(lseLoadXML, TVersionSet(205, {}), TVersionSet(207, {})));
  // Both passes are indexed next, so a wrong count must end the test. The major pass comes first,
  // the minor pass second.
  ASSERT_EQ(last.size(), 2u);
  EXPECT_TRUE(last[0].Renames.empty());
  EXPECT_EQ(last[0].Retired, std::vector<std::string>{"deprecated_filteredby_old"});
  EXPECT_EQ(last[1].Retired.size(), 6u);
  // An extra major version of the document switches its gate off.
  const std::vector<TKivRenamePass> extra =
      KivRenamePassesFor(TLoadSave(lseLoadXML, TVersionSet(204, {206}), TVersionSet(207, {})));
  // Major 204 lies below 206, but 206 is listed as an extra and so counts as reached. What remains
  // is the minor pass.
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].Retired.front(), "filterrecords");
}

TEST(KivRenames, OnePassRetiresNamesOverItsOwnRenames) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TTable* table = AddOrders(app);
  TAttributeExpression* added = AddFormula(*table, "old(a) + gone(b) + Old(c)");
  // The name gone is in both lists, and retiring wins, so kept does not appear. Old(c) is matched
  // regardless of case and takes the new spelling.
  ApplyKivRenames(app, {{"old", "new"}, {"gone", "kept"}}, {"gone"});
  EXPECT_EQ(added->Expression(), "new(a) + /*gone*/deprecated(b) + new(c)");
}

// Before the selector rule, Selected(<selector>) asked for the selector's attributes; such a call, in
// any letter case, becomes the call that asks for them now, with the marker of a plain attribute. A
// Selected call of any other item keeps its name.
TEST(KivRenames, SelectedOfASelectorTakesTheSelectorRule) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TTable* table = AddOrders(app);
  // The control is created without a table and gets its fixed UID before it is added, because the
  // markers in the expression refer to it by that UID.
  std::unique_ptr<TTableItemControl> selector = CreateControlByTypeName("Switch", nullptr);
  const TUID dimension(0x12, 1);
  selector->SetUID(dimension);
  selector->SetName("Dimension");
  table->AddAttribute(std::move(selector), false, false);
  const auto marker = [](char letter, const TUID& uid, const std::string& name) {
    // Braces are needed: they make a string of these two characters, whereas parentheses would
    // take the first as a repeat count and give 27 copies of the letter.
    return std::string{'\x1b', letter} + uid.ToString() + std::string{'\x1b', letter} + name;
  };
  TAttributeExpression* added =
      AddFormula(*table, "Selected(" + marker('B', dimension, "Dimension") + ") + Selected(" +
                             marker('B', Formula, "Formula") + ") + selected(" + marker('B', dimension, "Dimension") +
                             ") + SELECTED(" + marker('B', dimension, "Dimension") + ")");
  // The star ties the rename to the argument: it applies when the call names a selector. Formula
  // is a plain attribute, so that call keeps both its name and its B marker, while the three calls
  // on Dimension change to SelectedUIDs with the marker A.
  ApplyKivRenames(app, {{"*selected", "SelectedUIDs"}}, {});
  EXPECT_EQ(added->Expression(), "SelectedUIDs(" + marker('A', dimension, "Dimension") + ") + Selected(" +
                                     marker('B', Formula, "Formula") + ") + SelectedUIDs(" +
                                     marker('A', dimension, "Dimension") + ") + SelectedUIDs(" +
                                     marker('A', dimension, "Dimension") + ")");
}

}  // namespace
