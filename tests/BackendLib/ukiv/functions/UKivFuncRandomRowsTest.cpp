#include "ukiv/functions/UKivFuncRandomRows.h"

#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributePlain.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"

#include <QStandardPaths>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// The persistent table Notes (rows 0 and 1, column Note) in the authentication database, and the
// table Orders (2 records, attribute Code) that expressions are compiled for, joined to one row of Notes.
class KivPersistentRow : public lu_test::AuthDatabaseTest {
 protected:
  TTablePersistent* Notes = nullptr;
  TTable* Orders = nullptr;

  void SetUp() override {
    AuthDatabaseTest::SetUp();
    if (QStandardPaths::findExecutable("sqlite3").isEmpty()) GTEST_SKIP() << "the sqlite3 tool is not installed";
    Notes = AddTable<TTablePersistent>("Notes");
    for (const char* text : {"first", "second"}) {
      Notes->AddRecord();
      Notes->WriteRow(Notes->FSelectedRows.at(0).RowId, {{"Note", text}}, {});
    }
    auto note = std::make_unique<TAttributeDatasource>(nullptr);
    note->SetName("Note");
    note->FDisplayName = "Note";
    note->FInputDataAttribute = "Note";
    App->MultiDataSet().AddToAttributeUIDCache(Notes->AddAttribute(std::move(note), false, false));
    Orders = App->MultiDataSet().AddTableWithoutNode(
        std::make_unique<lu_test::tables::TTestTable>("Orders", TUID::CreateUnique(), 2), true);
    App->MultiDataSet().AddToAttributeUIDCache(Orders->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, "Code", adtString, std::vector<std::string>{"A", "B"}), false,
        false));
  }

  // The expression for Orders, joined to the row of Notes.
  std::unique_ptr<TKiv> Joined(const std::string& text, const TKivFixedRecords& path) {
    lu_test::KivOptions options;
    options.DataSet = &App->MultiDataSet();
    options.Tables = {Orders};
    options.Options = TExprOptions{eoUseFixedRecords};
    auto kiv = lu_test::CompileKiv(text, options);
    kiv->FFixedRecords = &path;
    return kiv;
  }
  static std::string Ref(const TTable& table, const std::string& name) {
    return AttributeReferenceText(*table.AttributeAt(table.IndexOfAttributeName(afUser, name)), true, 'A');
  }
  static std::string ValueAt(TKiv& kiv, int32_t record) {
    kiv.EvaluateForRecord(record, false, &NoDependencyTracking);
    return kiv.FEvalOut->ToStandardText(StandardFormatSettings);
  }
  static std::vector<std::string> Errors(const TKiv& kiv) {
    std::vector<std::string> texts;
    for (const TKivMessage& message : kiv.Errors) texts.push_back(message.Text);
    return texts;
  }
};

// The row that the join names is read at every record of Orders; a change written to the database
// is what a newly compiled expression reads.
TEST_F(KivPersistentRow, ReadsTheJoinedRow) {
  const TKivFixedRecords second{{1, Notes, jdPersistent}};
  auto kiv = Joined("persistentrow(Note)", second);
  EXPECT_EQ(ValueAt(*kiv, 0), "second");
  EXPECT_EQ(ValueAt(*kiv, 1), "second");
  EXPECT_TRUE(kiv->Errors.empty());

  Notes->WriteRow(1, {{"Note", "changed"}}, {});
  Commit();
  // As a new request finds it: the table reads its rows again.
  Notes->DeInitialize(doRefreshData, "rows changed");
  EXPECT_EQ(lu_test::Sqlite3(DbPath(),
                             "select attributeValue from persistent_table_user where tableName = 'Notes' "
                             "and attributeName = 'Note' order by recordID;"),
            "first\nchanged\n");
  auto again = Joined("persistentrow(Note)", second);
  EXPECT_EQ(ValueAt(*again, 0), "changed");
  const TKivFixedRecords first{{0, Notes, jdPersistent}};
  EXPECT_EQ(ValueAt(*Joined("persistentrow(Note)", first), 1), "first");
}

// The attribute must lie in the table of the one persistent step of the join (named by UID, so that
// the reference finds it wherever it lies).
TEST_F(KivPersistentRow, RefusesAttributesOutsideThePersistentStep) {
  const std::string note = "persistentrow(" + Ref(*Notes, "Note") + ")";
  const std::string code = "persistentrow(" + Ref(*Orders, "Code") + ")";
  const TKivFixedRecords notes{{0, Notes, jdPersistent}};
  const struct {
    std::string Text;
    TKivFixedRecords Path;
    const char* Error;  // none when null
  } rows[] = {
      {note, notes, nullptr},
      {code, notes, "Attribute not found in the correct persistent table."},
      {note, {{0, Notes, jdLeft}}, "Attribute not found in the correct persistent table."},
      {note, {{0, Notes, jdPersistent}, {0, Orders, jdLeft}}, "Attribute not found in the correct persistent table."},
      {"persistentrow('x')", notes, "Argument should be an attribute."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    auto kiv = Joined(row.Text, row.Path);
    kiv->EvaluateForRecord(0, false, &NoDependencyTracking);
    if (row.Error == nullptr) {
      EXPECT_TRUE(kiv->Errors.empty());
    } else {
      EXPECT_THAT(Errors(*kiv), testing::Contains(row.Error));
    }
  }
}

}  // namespace

namespace {

class KivRandomAttribute : public lu_test::AttributeFixture {};

// An expression attribute of random numbers draws for every record: equal inputs do not make one
// value that all records share.
TEST_F(KivRandomAttribute, EveryRecordDrawsItsOwnNumber) {
  MakeTable(200);
  auto made = std::make_unique<TAttributeExpression>(nullptr);
  made->SetName("Draw");
  made->FDisplayName = "Draw";
  made->SetExpression("random(1000000000)");
  TTableItem* draw = Table->AddAttribute(std::move(made), false, false);
  draw->EnsureInitialized();
  ASSERT_TRUE(draw->FFatalErrors.empty()) << *draw->FFatalErrors.begin();
  std::set<int32_t> values;
  for (int32_t r = 0; r < Table->DataCount(); ++r) values.insert(draw->ValueIndexOfRecord(r));
  EXPECT_GT(values.size(), 100u);
}

}  // namespace
