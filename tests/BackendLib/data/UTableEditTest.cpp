// The editable table: its records stored in the application document, and the value of one record set.

#include "data/UTableEdit.h"

#include "UStreams.h"
#include "data/UAttributeDatasource.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ColumnsOf;
using lu_test::CurrentLoadSave;
using testing::ElementsAre;
using testing::HasSubstr;

// Tables made here belong to the fixture's data set, while tables made by Load stand alone, so
// whatever a loaded table holds must have come from the node it read.
class EditableTable : public lu_test::TableSetFixture {
 protected:
  // An editable table of the fixture's application with the columns' texts, one record per text.
  TTableEdit* MakeTable(const std::string& name,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    auto owned = std::make_unique<TTableEdit>();
    owned->FUID = TUID::CreateUnique();
    owned->SetName(name);
    // The data set takes over ownership, so the UID and name are set before the move and the
    // returned raw pointer is used from then on; callers must not delete it.
    auto* table = static_cast<TTableEdit*>(DataSet.AddTableWithoutNode(std::move(owned), true));
    TVisualizationDataSet& data = table->Data();
    for (const auto& [column, texts] : columns) {
      data.AddColumn(column)->Values.SetValues(texts);
      // Each column overwrites the record count, so the last one decides it. Give all columns
      // equally many texts, or the count will not fit the others.
      data.FRecordCount = static_cast<int32_t>(texts.size());
    }
    return table;
  }
  // The mode picks the stored form, and the same tofromXML call serves both directions: Load
  // passes it a load mode with the node filled here.
  static TBXMLNodePtr Save(TTableEdit& table, TLoadSaveEnum mode) {
    TBXMLNodePtr node = MakeBXMLNode("");
    table.tofromXML(CurrentLoadSave(mode), node);
    return node;
  }
  // The node written in the document's binary form and read back.
  static TBXMLNodePtr ThroughBinaryDocument(const TBXMLNodePtr& node) {
    TBXMLDocument document;
    const TBXMLNodePtr element = document.DocumentElementByName("Table");
    // The children are copied under the new document's element, so the caller's node keeps its own
    // children and stays usable after the round trip.
    for (const TBXMLNodePtr& child : node->FChildNodes) element->FChildNodes.push_back(CopyBXMLNode(*child, element));
    TStringStream stream;
    document.WriteToStream(stream);
    // Writing leaves the position behind the last byte; without going back to the start, the read
    // would find nothing.
    stream.SetPosition(0);
    TBXMLDocument read;
    read.ReadFromStream(stream);
    return read.DocumentElement();
  }
  // The table read back from the node.
  std::unique_ptr<TTableEdit> Load(const TBXMLNodePtr& node, TLoadSaveEnum mode) {
    auto table = std::make_unique<TTableEdit>();
    table->tofromXML(CurrentLoadSave(mode), node);
    return table;
  }
};

TEST_F(EditableTable, RecordsRoundTripInEveryDocumentForm) {
  // The empty third name checks that an empty last value survives as a record: the expected text
  // "Name=tea,coffee," ends in a comma for it.
  TTableEdit* table = MakeTable("Prices", {{"Name", {"tea", "coffee", ""}}, {"Price", {"2", "3.5", "1"}}});
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
    bool native;
    bool binaryDocument;
  } rows[] = {{"XML", lseSaveXML, lseLoadXML, true, false},
              {"BinaryDocument", lseSaveXML, lseLoadXML, true, true},
              {"JSON", lseSaveJson, lseLoadJson, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TBXMLNodePtr node = Save(*table, row.save);
    if (row.binaryDocument) node = ThroughBinaryDocument(node);
    if (row.native) {
      // This has to be an ASSERT, because the next check dereferences the same child and would
      // crash on a null one.
      ASSERT_NE(node->FindChild("TableDataXLS"), nullptr);
      EXPECT_EQ(node->FindChild("TableDataXLSSize")->FValue,
                std::to_string(node->FindChild("TableDataXLS")->FValue.size()));
      EXPECT_EQ(node->FindChild("TableData"), nullptr);
    } else {
      EXPECT_NE(node->FindChild("TableData"), nullptr);
      EXPECT_EQ(node->FindChild("TableDataXLS"), nullptr);
    }
    const std::unique_ptr<TTableEdit> loaded = Load(node, row.load);
    EXPECT_THAT(ColumnsOf(loaded->Data()), ElementsAre("Name=tea,coffee,", "Price=2,3.5,1"));
  }
}

// A length past the stored bytes, or one whose bytes do not read, leaves the table empty with an error,
// and neither reads past the bytes nor allocates what the length says.
TEST_F(EditableTable, AStoredSizeThatIsNotTheBytesLeavesTheTableEmpty) {
  TTableEdit* table = MakeTable("Prices", {{"Name", {"tea", "coffee"}}});
  const TBXMLNodePtr node = Save(*table, lseSaveXML);
  // The size is held in 64 bits, so that the rows can go one above, one below and negative without
  // wrapping.
  const int64_t size = static_cast<int64_t>(node->FindChild("TableDataXLS")->FValue.size());
  const struct {
    const char* name;
    int64_t size;
  } rows[] = {
      {"OneMore", size + 1}, {"OneLess", size - 1}, {"Negative", -1}, {"Largest", std::numeric_limits<int32_t>::max()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row reuses the one saved node and replaces only the size text; the bytes stay as
    // saved, so the size alone causes the failure.
    node->FindChild("TableDataXLSSize")->SetValue(std::to_string(row.size));
    // Messages collected earlier are drained first; otherwise the error of the previous row could
    // satisfy the checks below.
    TakeCollectedLogMessages();
    const std::unique_ptr<TTableEdit> loaded = Load(node, lseLoadXML);
    EXPECT_EQ(loaded->Data().FRecordCount, 0);
    EXPECT_TRUE(loaded->Data().FColumns.empty());
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    ASSERT_FALSE(logged.empty());
    // The loaded table starts without this name, so finding "Prices" in the message also shows
    // that the name is read before the data is rejected.
    EXPECT_THAT(logged.back(), HasSubstr("Error: Editable table Prices: the stored size " + std::to_string(row.size)));
  }
}

// Only the stored length's bytes are read: what follows them is not part of the data.
TEST_F(EditableTable, BytesAfterTheStoredSizeAreNotRead) {
  TTableEdit* table = MakeTable("Prices", {{"Name", {"tea", "coffee"}}});
  const TBXMLNodePtr node = Save(*table, lseSaveXML);
  // The stored size is left as it was, so the value is now eight bytes longer than the size says.
  // That differs from the "OneLess" row above, where the size cuts into the data itself.
  node->FindChild("TableDataXLS")->FValue += "trailing";
  TakeCollectedLogMessages();
  EXPECT_THAT(ColumnsOf(Load(node, lseLoadXML)->Data()), ElementsAre("Name=tea,coffee"));
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST_F(EditableTable, SettingARecordsValue) {
  // The rows share this table and build on each other, so their order matters: record 1 becomes
  // cocoa, then record 0, then "Stock" is added with empty texts for records 0 and 1.
  TTableEdit* table = MakeTable("Prices", {{"Name", {"tea", "coffee", "milk"}}});
  const struct {
    const char* name;
    std::string column;
    int32_t record;
    bool set;
    std::vector<std::string> columns;
  } rows[] = {
      {"ExistingColumn", "Name", 1, true, {"Name=tea,cocoa,milk"}},
      {"NameComparedTrimmed", " Name\t", 0, true, {"Name=cocoa,cocoa,milk"}},
      {"NewColumn", "Stock", 2, true, {"Name=cocoa,cocoa,milk", "Stock=,,cocoa"}},
      {"RecordCount", "Name", 3, false, {"Name=cocoa,cocoa,milk", "Stock=,,cocoa"}},
      {"Negative", "Name", -1, false, {"Name=cocoa,cocoa,milk", "Stock=,,cocoa"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table->SetAttributeValueForRecord(row.column, "cocoa", row.record), row.set);
    // The whole table is compared also after a refused call, which shows that record 3 of three
    // records, or -1, changes nothing and adds no column.
    EXPECT_EQ(ColumnsOf(table->Data()), row.columns);
  }
}

// The table's attributes read the new value: the table was de-initialized.
TEST_F(EditableTable, AttributesReadTheNewValue) {
  TTableEdit* table = MakeTable("Prices", {{"Name", {"tea", "coffee"}}});
  auto attribute = std::make_unique<TAttributeDatasource>(table);
  attribute->SetName("Name");
  attribute->FDisplayName = "Name";
  attribute->FInputDataAttribute = "Name";
  TTableItem* name = table->AddAttribute(std::move(attribute), false, false);
  table->Initialize();
  // Reading the old value first makes the attribute compute its values, so the later check would
  // notice if these were kept.
  EXPECT_EQ(name->ValueToString(name->ValueIndexOfRecord(1), StandardFormatSettings), "coffee");
  ASSERT_TRUE(table->SetAttributeValueForRecord("Name", "cocoa", 1));
  table->Initialize();
  // The value index is asked for again, since an index obtained before the change need not stand
  // for the new value.
  EXPECT_EQ(name->ValueToString(name->ValueIndexOfRecord(1), StandardFormatSettings), "cocoa");
  EXPECT_EQ(table->DataCount(), 2);
}

}  // namespace
