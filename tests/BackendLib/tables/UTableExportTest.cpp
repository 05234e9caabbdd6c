/*
 * Fills small tables with known texts, sends them through the export code and compares the results
 * with what a reader gives back. The fixture holds an opened application with its tables and a
 * temporary folder, and each test adds the attributes it needs before it exports. Three paths are
 * covered: building a data set in memory, saving a delimited or native file, and writing workbook
 * sheets. Both file paths rest on the rules checked first on the data set, such as column names by
 * mode and the refusal of long names. The last test covers the record selection that the workbook
 * export takes as input.
 */
#include "DateUtils.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "attributes/UAttributePlain.h"
#include "datasources/UDatasourceFile.h"
#include "export/UDataSetExport.h"
#include "export/UExcel.h"
#include "export/UTableExport.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/tables/DataSetTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "tables/URecordSelection.h"
#include "tables/UVisualizationDataSet.h"

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace lu_test;
using testing::ElementsAre;
using testing::HasSubstr;

using TRows = std::vector<std::vector<std::string>>;

// Attributes below use 0xA to 0xD as the first half of their UIDs, so no attribute shares a UID
// with one of these tables.
const TUID Orders(0x10, 1), Other(0x20, 2), Globals(0x30, 3);

// An opened application with a table "Orders" of three records, a second table and a global table,
// all filled from given texts; and a temporary folder for the files.
class TableExport : public TableSetFixture {
 protected:
  // The folder and its files go when the fixture is destroyed, so no test sees the files of
  // another.
  QTemporaryDir Temp;
  TTestTable* OrdersTable = nullptr;
  // Borrowed pointer: SetUp moves the table itself into DataSet.
  TTable* GlobalTable = nullptr;
  TTestTable* OtherTable = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    // A fatal failure in SetUp keeps googletest from running the test body, so no test writes to a
    // folder that was not created.
    ASSERT_TRUE(Temp.isValid());
    OrdersTable = AddTestTable("Orders", Orders, 3);
    OtherTable = AddTestTable("Other", Other, 3);
    auto globals = std::make_unique<TTableGlobal>();
    // UID and name are set while the pointer still owns the table; after the move below, globals
    // is empty.
    globals->FUID = Globals;
    globals->FName = "Globals";
    GlobalTable = DataSet.AddTableWithoutNode(std::move(globals), false);
  }

  std::string At(const std::string& name) const { return Temp.path().toStdString() + "/" + name; }
  // Reads the raw bytes. Binary mode matters because tests compare "\r\n" literally, and text mode
  // would translate line ends on Windows.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::string& path, const std::string& content) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an export touches the same path.
    std::ofstream(path, std::ios::binary) << content;
  }
  // Hidden files are counted too, so a leftover temporary file with a leading dot would also be
  // noticed.
  int FilesInFolder() const { return static_cast<int>(QDir(Temp.path()).entryList(QDir::Files | QDir::Hidden).size()); }

  // Gives the table a column with one text per record and returns a borrowed pointer, so that a
  // test can still change the display name, availability or settings. The table owns the attribute
  // after the call. The cast relies on AddAttribute returning the item it was given.
  TAttributePlain* Add(TTable* table, const std::string& name, TAttributeDataType type, std::vector<std::string> values,
                       TUID uid) {
    auto item = std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values));
    item->SetUID(uid);
    return static_cast<TAttributePlain*>(table->AddAttribute(std::move(item), false, false));
  }

  // Writes the table to the file and gives the rows that Python's csv module reads back.
  TRows ExportedRows(const std::string& name, int32_t namesMode, int32_t skipPrivate, int32_t keepOrder) {
    // The export writes trace lines to stderr. The capture keeps them out of the test output and
    // has to be ended before the next one starts, as googletest allows one stderr capture at a
    // time.
    testing::internal::CaptureStderr();
    SaveDataFileByName(*OrdersTable, false, At(name), namesMode, skipPrivate, keepOrder);
    testing::internal::GetCapturedStderr();
    // The separator is a tab whatever the file's extension, so a ".csv" file is read the same way.
    return lu_test::ReadDelimited(At(name), '\t');
  }
};

// The column names of the modes, for an attribute "OrderDate" shown as "Order Date (local)".
TEST_F(TableExport, NamesModesGiveTheColumnNames) {
  TAttributePlain* a = Add(OrdersTable, "OrderDate", adtString, {"x"}, TUID(0xA, 1));
  a->FDisplayName = "Order Date (local)";
  struct Case {
    const char* name;
    int32_t mode;
    // Changes the attribute or the application before the case runs; nullptr leaves the state that
    // the loop has just reset.
    std::function<void()> prepare;
    std::string column;
  };
  // Mode 6 is tried with a mapping, with a display name that begins with the table's name whatever
  // its case, and with neither, which gives table and name. In mode 7 the length limit applies to
  // the finished name: 255 letters and "!" are 256 characters, but the "!" is dropped and the
  // remaining 255 are accepted.
  const Case cases[] = {
      {"display name", 0, nullptr, "Order Date (local)"},
      {"short name", 2, nullptr, "OrderDate"},
      {"list name", 3, nullptr, "OrderDate"},
      {"list name of a hidden attribute", 3, [&] { a->FAvailability = aaHidden; }, "HIDDEN:OrderDate"},
      {"complete name", 4, nullptr, "OrderDate"},
      {"uid", 5, nullptr, TUID(0xA, 1).ToString()},
      {"compatibility name without its union prefixes", 6,
       [&] {
         // The "?U." in front of both parts is removed, so "?U.Orders.?U.Old" becomes
         // "Orders.Old".
         App.CompatAttributeMapping = {{"?U.Orders.?U.Old", TUID(0xA, 1)}};
       },
       "Orders.Old"},
      {"last compatibility name of the uid wins", 6,
       [&] {
         // Alpha and Beta carry the attribute's UID and the later entry, Beta, is taken. Gamma
         // comes last but belongs to another UID, so it must not be picked.
         App.CompatAttributeMapping = {
             {"Orders.Alpha", TUID(0xA, 1)}, {"Orders.Beta", TUID(0xA, 1)}, {"Orders.Gamma", TUID(0xB, 1)}};
       },
       "Orders.Beta"},
      {"display name that begins with the table's name", 6, [&] { a->FDisplayName = "ORDERS total"; }, "ORDERS total"},
      {"table and name without mapping", 6, nullptr, "Orders.OrderDate"},
      {"snake case", 7, nullptr, "order_date_local"},
      {"snake case of 255 characters", 7, [&] { a->FDisplayName = std::string(255, 'x') + "!"; },
       std::string(255, 'x')},
      {"unknown mode: the data set's name for an empty one", 99, nullptr, "A2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one attribute and one application, so each starts from the same state.
    // Without the reset, "ORDERS total" would still be the display name in the next case, which
    // expects "Orders.OrderDate".
    a->FDisplayName = "Order Date (local)";
    a->FAvailability = aaPublic;
    App.CompatAttributeMapping.clear();
    if (c.prepare) c.prepare();
    TVisualizationDataSet ds;
    BuildDataSet(*OrdersTable, ds, {0}, {{TUID(0xA, 1), ""}}, StandardFormatSettings, c.mode);
    // Fatal on purpose: the next line reads the first column and would go out of bounds in an
    // empty list.
    ASSERT_EQ(ds.FColumns.size(), 1u);
    EXPECT_EQ(ds.FColumns[0]->Name, c.column);
  }
}

TEST_F(TableExport, NamesModesThatRefuse) {
  TAttributePlain* a = Add(OrdersTable, "OrderDate", adtString, {"x"}, TUID(0xA, 1));
  TVisualizationDataSet ds;
  // Gives the text of the exception that the build throws, so that each refusal is checked by its
  // message.
  const auto build = [&](int32_t mode) {
    return lu_test::ErrorText<lu::exception>([&] {
      BuildDataSet(*OrdersTable, ds, {0}, {{TUID(0xA, 1), ""}}, StandardFormatSettings, mode);
    });
  };
  EXPECT_EQ(build(1), "Cast failed") << "no attribute reads a source column";
  // Every one of the 256 letters survives into the snake case name, which makes it one longer than
  // the longest accepted name of 255.
  a->FDisplayName = std::string(256, 'x');
  EXPECT_EQ(build(7), "Attribute name too long");
}

// Names are compared with case folded first, and case decides only between names that are then
// equal. Equal names give false in either order, as a strict ordering for sorting requires.
TEST(ColumnNameLess, OrdersByNameWithoutCaseThenLowerCaseFirst) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // For "aBc" and "Abc" the folded texts are equal, so the first differing character decides: "a"
  // comes before "A" and the result is true. "abc" against "AB" is settled earlier, because folded
  // "AB" is a prefix of "ABC" and so the smaller one.
  const Case cases[] = {
      {"apple", "Banana", true}, {"Banana", "apple", false}, {"ab", "abc", true},  {"abc", "AB", false},
      {"abc", "ABC", true},      {"ABC", "abc", false},      {"aBc", "Abc", true}, {"same", "same", false},
      {"_x", "a", false},  // "_" (95) sorts after the folded "A" (65)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    auto a = std::make_unique<TDataSetColumn>();
    auto b = std::make_unique<TDataSetColumn>();
    a->Name = c.a;
    b->Name = c.b;
    EXPECT_EQ(ColumnNameLess(a, b), c.less);
  }
}

TEST_F(TableExport, DataSetHoldsEachValueTextOnceAndKeepsSpecialValues) {
  // This name and the next differ in case alone. The data set treats them as a clash and calls the
  // second column "qty2".
  Add(OrdersTable, "Qty", adtInteger, {"3", "", "3"}, TUID(0xA, 1));
  Add(OrdersTable, "qty", adtString, {"b", "a", "b"}, TUID(0xA, 2));
  Add(GlobalTable, "Today", adtDate, {"2021-01-02"}, TUID(0xB, 1));
  Add(OtherTable, "Foreign", adtString, {"f", "f", "f"}, TUID(0xC, 1));
  TVisualizationDataSet ds;
  // The record list sets both order and repetition: {2, 1, 0, 2} gives four records. Qty therefore
  // becomes "3", empty, "3", "3", and qty becomes "b", "a", "b", "b".
  BuildDataSet(*OrdersTable, 
      ds, {2, 1, 0, 2},
      {{TUID(0xA, 1), ""}, {TUID(0xA, 2), ""}, {TUID(0xB, 1), ""}, {TUID(0xC, 1), ""}, {TUID(0xD, 1), ""}},
      StandardFormatSettings, 0);
  ASSERT_EQ(ds.FRecordCount, 4);
  EXPECT_THAT(lu_test::NamesOf(ds), ElementsAre("Qty", "qty2", "Today"))
      << "other tables and unknown UIDs are left out";
  const TAttributeValues& qty = ds.FColumns[0]->Values;
  // The three "3" share one stored text, and the empty value is not counted because it has an
  // index of its own instead of a text.
  EXPECT_EQ(qty.UniqueCount(), 1);
  EXPECT_EQ(qty.FValueIndexes.Get(0), 0);
  EXPECT_EQ(qty.FValueIndexes.Get(1), EmptyValueIndex) << "a special value stays special";
  EXPECT_EQ(qty.ValueString(3), "3");
  const TAttributeValues& texts = ds.FColumns[1]->Values;
  EXPECT_EQ(texts.UniqueValues().Get(0), "b") << "texts in order of first appearance";
  EXPECT_EQ(texts.UniqueValues().Get(1), "a");
  EXPECT_EQ(texts.FValueIndexes.ValBits(), 4) << "narrowed to two texts";
  // The global table has a single value, which is repeated for each of the four records, although
  // the list names records 0 to 2 of Orders.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ds.FColumns[2]->Values.ValueString(i), "2021-01-02");
}

TEST_F(TableExport, TabSeparatedTextReadBackByPython) {
  // A tab, quotes and a line break inside a value would split or end a field if the writer did not
  // quote them.
  Add(OrdersTable, "Name", adtString, {"apple", "tab\there", "say \"hi\"\nbye"}, TUID(0xA, 1));
  Add(OrdersTable, "formula", adtString, {"=1+2", "@SUM(A1)", "-cmd|' /C calc'!A0"}, TUID(0xA, 2));
  Add(OrdersTable, "Count", adtInteger, {"3", "-5", ""}, TUID(0xA, 3));
  Add(OrdersTable, "Plus", adtString, {"+49 30 1234", "+1.5e3", "-"}, TUID(0xA, 4));
  // With the last argument 0 the columns are sorted by name without regard to case. A plain byte
  // order would put "formula" after "Plus", since capitals come before small letters there.
  const TRows sorted = ExportedRows("orders.csv", 0, 0, 0);
  // Texts that look like formulas are read back as they were: these files are for machine readers.
  EXPECT_EQ(sorted, (TRows{{"Count", "formula", "Name", "Plus"},
                           {"3", "=1+2", "apple", "+49 30 1234"},
                           {"-5", "@SUM(A1)", "tab\there", "+1.5e3"},
                           {"", "-cmd|' /C calc'!A0", "say \"hi\"\nbye", "-"}}));
  // With the last argument 1 the columns keep the order in which they were added.
  const TRows unsorted = ExportedRows("orders.tsv", 4, 0, 1);
  EXPECT_EQ(unsorted[0], (std::vector<std::string>{"Name", "formula", "Count", "Plus"}));
  // Compares raw bytes, as the reader hides separators and line ends: 23 characters of header,
  // "\r\n" and the first field with its tab make 27.
  EXPECT_EQ(ReadFile(At("orders.csv")).substr(0, 27), "Count\tformula\tName\tPlus\r\n3\t") << "tabs even in .csv";
}

TEST_F(TableExport, OnlyExportableAttributesAreWritten) {
  Add(OrdersTable, "Public", adtString, {"a"}, TUID(0xA, 1));
  Add(OrdersTable, "Private", adtString, {"b"}, TUID(0xA, 2))->FAvailability = aaPrivate;
  Add(OrdersTable, "Hidden", adtString, {"c"}, TUID(0xA, 3))->FAvailability = aaHidden;
  // Left out although its availability was not changed: being temporary for an editor is enough.
  Add(OrdersTable, "Temporary", adtString, {"d"}, TUID(0xA, 4))->TempAttributeFor = taExpressionEditor;
  // An item of another kind than the plain attributes; it must not appear as a column either.
  OrdersTable->AddAttribute(std::make_unique<TTestControl>("Control", TUID(0xA, 5)), false, false);
  // A private attribute is written by default and goes when skipPrivate is 1, while the hidden one
  // is left out in both cases.
  EXPECT_EQ(ExportedRows("all.tsv", 0, 0, 0)[0], (std::vector<std::string>{"Private", "Public"}));
  EXPECT_EQ(ExportedRows("public.tsv", 0, 1, 0)[0], (std::vector<std::string>{"Public"}));
  EXPECT_EQ(ExportedRows("sources.tsv", 1, 0, 0), TRows{}) << "no source columns: not even a header";
}

TEST_F(TableExport, NativeDataFileReadsBack) {
  Add(OrdersTable, "Name", adtString, {"b", "a", "b"}, TUID(0xA, 1));
  Add(OrdersTable, "Price", adtDouble, {"2.5", "", "NaN"}, TUID(0xA, 2));
  testing::internal::CaptureStderr();
  // The extension is in capitals here to show that its case does not matter when the format is
  // chosen.
  SaveDataFileByName(*OrdersTable, false, At("orders.LUN"), 0, 0, 0);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_THAT(LinesWith(trace, ">>>"), ElementsAre(">>>Exporting Table Orders"));
  // Only the beginning of the closing line is compared; whatever follows the colon is left open.
  EXPECT_THAT(LinesWith(trace, "<<<Exporting Table Orders: "), testing::SizeIs(1));

  // The source holds the bare file name. The folder is passed to LoadData separately, and the two
  // together must lead to the file just written.
  TDatasourceNativeFile source;
  source.SetFilename("orders.LUN");
  // LoadData needs a run context; this one answers each question with an empty text.
  class TNoCore : public IDataRunContext {
    std::string MailReportId() const override { return {}; }
    std::string OrganizationCode() const override { return {}; }
    std::string OrganizationName() const override { return {}; }
    std::string DataRunId() const override { return {}; }
  } core;
  TVisualizationDataSet read;
  ASSERT_TRUE(read.LoadData(core, Temp.path().toStdString(), source, "Orders"));
  // The empty price and the not-a-number value both survive the round trip, but "NaN" comes back
  // spelled "nan".
  lu_test::ExpectSameData(read, *lu_test::MakeDataSet({{"Name", {"b", "a", "b"}}, {"Price", {"2.5", "", "nan"}}}));
}

TEST_F(TableExport, FileNamesAndTheOnlyMarkedFlag) {
  Add(OrdersTable, "Name", adtString, {"a", "b", "c"}, TUID(0xA, 1));
  const std::string refused = "FileName should contain a extension and only lun, csv and tsv are supported";
  // No extension, an unsupported one, an empty one, and a name in which ".csv" is not the last
  // extension: the ending after the last dot counts, so "orders.csv.gz" is refused.
  for (const char* name : {"orders", "orders.xlsx", "orders.", "orders.csv.gz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { SaveDataFileByName(*OrdersTable, false, At(name), 0, 0, 0); }),
              refused);
  }
  EXPECT_EQ(FilesInFolder(), 0) << "a refused name creates no file";
  EXPECT_EQ(ExportedRows("ORDERS.CSV", 0, 0, 0), (TRows{{"Name"}, {"a"}, {"b"}, {"c"}}));

  // The second argument restricts the export to tables marked with FOutputInDataServer. The mark
  // is not set yet, so the call returns without an error and without a file.
  SaveDataFileByName(*OrdersTable, true, At("marked.tsv"), 0, 0, 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(At("marked.tsv")))) << "an unmarked table is skipped";
  TStringStream stream;
  testing::internal::CaptureStderr();
  // Unlike SaveDataFileByName, the stream variant does not skip an unmarked table but fails an
  // assertion, so its caller has to check the mark first.
  EXPECT_THAT(
      lu_test::ErrorText<lu::AssertionFailure>([&] { SaveDataFile(*OrdersTable, true, stream, "tsv", 0, 0, 0); }),
      HasSubstr("OutputInDataServer || !OnlyOutputInDataServer"));
  testing::internal::GetCapturedStderr();
  // With the mark set, the same call that wrote nothing before now creates the file.
  OrdersTable->FOutputInDataServer = true;
  testing::internal::CaptureStderr();
  SaveDataFileByName(*OrdersTable, true, At("marked.tsv"), 0, 0, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(At("marked.tsv")), "Name\r\na\r\nb\r\nc\r\n");
  testing::internal::CaptureStderr();
  // The stream variant takes the format without a dot and reports an unknown one with a shorter
  // message of its own.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { SaveDataFile(*OrdersTable, false, stream, "xlsx", 0, 0, 0); }),
            "File format unsupported");
  testing::internal::GetCapturedStderr();
}

TEST_F(TableExport, FailedExportKeepsTheOldFile) {
  // In mode 7 the 300 letters exceed the limit of 255, so the export fails after the file name has
  // been accepted.
  Add(OrdersTable, "Name", adtString, {"a"}, TUID(0xA, 1))->FDisplayName = std::string(300, 'n');
  for (const char* name : {"old.tsv", "old.lun"}) {
    SCOPED_TRACE(name);
    // The target exists before the export. Its content must survive, so the exporter may not
    // truncate it before the new data is complete.
    WriteFile(At(name), "old content");
    testing::internal::CaptureStderr();
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { SaveDataFileByName(*OrdersTable, false, At(name), 7, 0, 0); }),
              "Attribute name too long");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(At(name)), "old content");
  }
  // The two files are old.tsv and old.lun, both written by the loop itself.
  EXPECT_EQ(FilesInFolder(), 2) << "no temporary file stays";
}

// The workbook's cells as openpyxl reads them: header row 1, records 0 and 2 of three selected.
TEST_F(TableExport, WorkbookSheetsReadBackByOpenpyxl) {
  // The escape ends before "z" because that is no hex digit. XML cannot hold this control
  // character, and the cell is expected to show a space in its place. The text "=1+2" has to
  // arrive as a string, not as a formula.
  Add(OrdersTable, "Text", adtString, {"a\x01z", "skipped", "=1+2"}, TUID(0xA, 1));
  Add(OrdersTable, "Integer", adtInteger, {"1234", "0", ""}, TUID(0xA, 2));
  Add(OrdersTable, "Double", adtDouble, {"2.5", "0", "-0.125"}, TUID(0xA, 3));
  // Percentages are given as whole numbers and written as fractions: 50 becomes 0.5 and 12.5
  // becomes 0.125, shown through the format "0%".
  Add(OrdersTable, "Percentage", adtPercentage, {"50", "0", "12.5"}, TUID(0xA, 4));
  Add(OrdersTable, "Boolean", adtBoolean, {"True", "True", "False"}, TUID(0xA, 5));
  Add(OrdersTable, "Moment", adtDateTime, {"2024-01-31 13:45:00", "", ""}, TUID(0xA, 6));
  Add(OrdersTable, "Day", adtDate, {"2024-01-31", "", ""}, TUID(0xA, 7));
  Add(OrdersTable, "Clock", adtTime, {"13:45:00", "", ""}, TUID(0xA, 8));
  const auto duration = [](double days) { return DurationToStr(days, StandardFormatSettings); };
  // The number format of a duration is chosen for the whole column. Half a day fits "h:mm:ss",
  // while 2.5 days in the next column needs the format with days, which the 0.25 in that column
  // then gets as well.
  Add(OrdersTable, "Short", adtDuration, {duration(0.5), "", ""}, TUID(0xA, 9));
  Add(OrdersTable, "Long", adtDuration, {duration(2.5), "", duration(0.25)}, TUID(0xA, 10));
  TAttributePlain* amount = Add(OrdersTable, "Amount", adtCurrency, {"12.5", "", ""}, TUID(0xA, 11));
  // This is a copy, so the currency sign takes effect only when the settings are handed back
  // below.
  TDisplaySettings display = amount->DisplaySettings();
  display.UseCurrencyString = true;
  display.Format.CurrencyString = "$";
  amount->SetDisplaySettings(display);
  Add(GlobalTable, "Today", adtDate, {"2021-01-02"}, TUID(0xB, 1));
  Add(OtherTable, "Foreign", adtString, {"f", "f", "f"}, TUID(0xC, 1));
  TExportAttributeList attributes;
  for (uint64_t n = 1; n <= 11; ++n) attributes.emplace_back(TUID(0xA, n), "");
  // The attribute of another table and the unknown UID after it are left out without a gap, so
  // "Today" follows "Amount" directly as column 11.
  attributes.emplace_back(TUID(0xC, 1), "");
  attributes.emplace_back(TUID(0xD, 1), "");
  attributes.emplace_back(TUID(0xB, 1), "");

  // Must come before the selection is made, because a selection over an uninitialized table has
  // size 0.
  OrdersTable->Initialize();
  TRecordSelection selection(OrdersTable);
  selection.Select(0);
  selection.Select(2);
  {
    // The block ends the writer's life before the file is read back.
    TExcelBook book(ebkXlsx, At("orders.xlsx"));
    TExcelExportFormats formats;
    // Custom formats are registered in the same book that the sheets are written to, and
    // WriteExcelSheets receives them together with a pointer to that book.
    formats.DateTimeFormat = book.AddCustomNumFormat("dd-mm-yyyy hh:mm:ss");
    formats.DurationFormat = book.AddCustomNumFormat("#,0 \"days\"");
    formats.Book = &book;
    // The 1 is the zero-based header row, so row 0 stays empty and records start in row 2. The
    // translator puts its brackets around headers but not around cell texts.
    WriteExcelSheets(*OrdersTable, formats, *book.AddSheet("Orders"), attributes, 1, selection,
                                  [](const std::string& text) { return "<" + text + ">"; });
    book.Save();
  }
  const lu_test::TWorkbook book = lu_test::ReadWorkbook(At("orders.xlsx"));
  ASSERT_THAT(book.SheetNames, ElementsAre("Orders"));
  const auto cell = [&](int row, int column) { return book.At("Orders", row, column); };
  const char* headers[] = {"Text", "Integer", "Double", "Percentage", "Boolean", "Moment",
                           "Day",  "Clock",   "Short",  "Long",       "Amount",  "Today"};
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(cell(1, c).Text, std::string("<") + headers[c] + ">");
    EXPECT_EQ(cell(1, c).NumberFormat, "General");
    EXPECT_EQ(cell(0, c).Type, ' ') << "nothing above the header row";
  }
  struct Expected {
    int row, column;
    char type;
    std::string text;
    double number;
    std::string format;
  };
  // Dates are day numbers with the time as a fraction: 2024-01-31 is 45322 and 13:45 is 13.75 /
  // 24. Rows 2 and 3 are records 0 and 2; row 4 must be empty because two records are selected.
  // The type ' ' stands for an empty cell.
  const Expected expected[] = {
      {2, 0, 's', "a z", 0, "General"},
      {3, 0, 's', "=1+2", 0, "General"},
      {2, 1, 'n', "", 1234, "0"},
      {3, 1, ' ', "", 0, "General"},
      {2, 2, 'n', "", 2.5, "0.00"},
      {3, 2, 'n', "", -0.125, "0.00"},
      {2, 3, 'n', "", 0.5, "0%"},
      {3, 3, 'n', "", 0.125, "0%"},
      {2, 4, 'b', "", 1, "General"},
      {3, 4, 'b', "", 0, "General"},
      {2, 5, 'n', "", 45322.0 + 13.75 / 24, "dd-mm-yyyy hh:mm:ss"},
      {2, 6, 'n', "", 45322.0, "mm-dd-yy"},
      {2, 7, 'n', "", 13.75 / 24, "h:mm:ss"},
      {2, 8, 'n', "", 0.5, "h:mm:ss"},
      {2, 9, 'n', "", 2.5, "#,0 \"days\""},
      {3, 9, 'n', "", 0.25, "#,0 \"days\""},
      {2, 10, 'n', "", 12.5, "$ * _(#.00_);$ * (#.00);$ * _(_0-_0_0_);@"},
      {2, 11, 'n', "", 44198.0, "mm-dd-yy"},
      {3, 11, 'n', "", 44198.0, "mm-dd-yy"},
      {4, 0, ' ', "", 0, "General"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column));
    // The lambda returns a copy, whose life this const reference extends to the end of the loop
    // body.
    const lu_test::TWorkbookCell& c = cell(e.row, e.column);
    EXPECT_EQ(c.Type, e.type);
    EXPECT_EQ(c.Text, e.text);
    // The numbers count days, so the tolerance is less than a tenth of a second.
    EXPECT_NEAR(c.Number, e.number, 1e-6);
    if (e.type != ' ') {
      EXPECT_EQ(c.NumberFormat, e.format);
    }
  }
}

TEST_F(TableExport, WorkbookOfATableWithoutRecordsHasOnlyTheHeader) {
  // Set before Initialize, so that the table and the selection both start with no records.
  OrdersTable->Records = 0;
  Add(OrdersTable, "Name", adtString, {}, TUID(0xA, 1));
  OrdersTable->Initialize();
  TRecordSelection selection(OrdersTable);
  {
    TExcelBook book(ebkXlsx, At("empty.xlsx"));
    TExcelExportFormats formats{book.AddCustomNumFormat("dd-mm-yyyy hh:mm:ss"), book.AddCustomNumFormat("#,0"), &book};
    WriteExcelSheets(*OrdersTable, formats, *book.AddSheet("Data"), {{TUID(0xA, 1), ""}}, 0, selection, nullptr);
    book.Save();
  }
  const lu_test::TWorkbook book = lu_test::ReadWorkbook(At("empty.xlsx"));
  // One cell in the whole sheet: the header, here in row 0, and nothing below it.
  ASSERT_EQ(book.Cells.at("Data").size(), 1u);
  EXPECT_EQ(book.At("Data", 0, 0).Text, "Name") << "no translator keeps the text";
}

TEST_F(TableExport, RecordSelectionCountsAndChanges) {
  TRecordSelection unsized(OtherTable);
  EXPECT_EQ(unsized.Size(), 0) << "an uninitialized table is not asked for its records";
  OtherTable->Initialize();
  TRecordSelection selection(OtherTable);
  ASSERT_EQ(selection.Size(), 3);
  selection.Select(2);
  // Selecting a record twice or passing a negative index changes nothing, so three calls leave a
  // count of 1 and version 1.
  selection.Select(2);
  selection.Select(-1);
  EXPECT_EQ(selection.SelectedCount(), 1);
  EXPECT_EQ(selection.Version(), 1u);
  EXPECT_TRUE(selection.IsSelected(2));
  // Index 3 is one past the last record; indexes outside the table are answered with false.
  EXPECT_FALSE(selection.IsSelected(3));
  EXPECT_FALSE(selection.IsSelected(-1));
  selection.Deselect(2);
  EXPECT_EQ(selection.SelectedCount(), 0);
  // The version counts real changes and does not go back: deselecting raises it to 2 although the
  // selection is as empty as at the start.
  EXPECT_EQ(selection.Version(), 2u);
  selection.Clear();
  EXPECT_EQ(selection.Version(), 2u) << "clearing an empty selection is no change";
  // The size is taken when the selection is made, so this one stays at 0 after the table's
  // Initialize until it is reset.
  unsized.ResetToTable();
  EXPECT_EQ(unsized.Size(), 3);
}

}  // namespace
