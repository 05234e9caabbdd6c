// Opens a generated application (300 tables of 60 items, 2,000 expressions, 50 join tables of 1,000
// join items, 100 dashboards) through OpenApplicationFromPath without data: once as a current
// document, once as a major-40 document, for which every rename pass runs. Beside them the same
// document in an XML form is parsed by xmllint --noout, the floor of reading that content; the repair
// after loading is timed on its own over the 50,000 join items. Every open is checked: the expression
// texts equal the expected ones and no repair line is logged. Median of the rounds.
// Usage: application_load_repair_bench [--rounds N]

#include "BenchPlainAttribute.h"
#include "BenchTiming.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributePlain.h"
#include "core/UCore.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLContainer.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivUtil.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

// The sizes depend on each other. A table has 6 or 7 expressions among its 60 items, which leaves
// at least 53 plain attributes, so 50 of them can be public. The joins then hold 50 * 20 * 50 =
// 50,000 items. With more than 10 expressions in a table, the public attributes would run short
// and the join item check would fail.
constexpr int32_t Tables = 300, ItemsPerTable = 60, PublicPerTable = 50, Expressions = 2000;
constexpr int32_t JoinTables = 50, LeavesPerJoin = 20, Dashboards = 100;

// Does not return. CheckOpened relies on that: it uses the item right after the null check that
// calls this.
void Fail(const std::string& text) {
  std::fprintf(stderr, "check failed: %s\n", text.c_str());
  std::exit(1);
}

// The expression of table t, number e: old names that a major-40 document renames.
std::string ExpressionText(const std::string& reference, int32_t e) {
  return "str(" + reference + ") + mean(" + reference + ", " + std::to_string(e) + ") // sortnodes";
}
std::string RenamedText(const std::string& reference, int32_t e) {
  return "/*deprecatedtext*/deprecated(" + reference + ") + avg(" + reference + ", " + std::to_string(e) +
         ") // sortnodes";
}

// A right-deep lookup tree over the leaf tables: inner entries and leaves alternate, the last inner
// entry has two leaves.
void BuildLookup(TTableJoin& join, const std::vector<TUID>& leaves, int32_t joinIndex) {
  TTableLookupInfo& lookup = join.Lookup();
  lookup.Clear();
  // A binary tree with n leaves has n - 1 inner entries. The offsets are relative to an entry's
  // own position: inner entry k sits at 2k, its leaf at 2k + 1, and the right child at 2k + 2 is
  // the next inner entry or the last leaf. With 20 leaves there are 39 entries, 0 to 38.
  const int32_t inner = static_cast<int32_t>(leaves.size()) - 1;
  for (int32_t k = 0; k < inner; ++k) {
    // Each entry is filled before the next one is added, so no reference is used after a later
    // AddPathEntry.
    TTableLookupPathEntry& node = lookup.AddPathEntry();
    node.PathLabel = k == 0 ? "?Root" : "?R";
    node.ParentOffset = k == 0 ? 0 : -2;
    node.LeftOffset = 1;
    node.RightOffset = 2;
    TTableLookupPathEntry& leaf = lookup.AddPathEntry();
    leaf.PathLabel = "?L";
    leaf.ParentOffset = -1;
    leaf.TableName.UID = leaves[static_cast<size_t>(k)];
    // The join index and the leaf's position, counted from 1, make the id unique over all joins,
    // even where several joins read the same table. Generate reads these ids back for its join
    // items.
    leaf.PathId = TUID(0x7000 + static_cast<uint64_t>(joinIndex), 1 + static_cast<uint64_t>(k));
  }
  TTableLookupPathEntry& last = lookup.AddPathEntry();
  last.PathLabel = "?R";
  last.ParentOffset = -2;
  last.TableName.UID = leaves.back();
  // Continues the numbering of the loop: with 20 leaves the loop ends at 19 and this one is 20.
  last.PathId = TUID(0x7000 + static_cast<uint64_t>(joinIndex), 1 + static_cast<uint64_t>(inner));
}

// One row per generated expression, found again by its UID after opening. Current is expected from
// the current document and after the repair, Renamed from the major-40 document.
struct TExpected {
  TUID Item;
  std::string Current;
  std::string Renamed;
};

// Every node becomes an element n with its name in the attribute k, so a node name need not be a
// valid XML name. The value is written only for a node without children.
void WriteXml(std::ofstream& out, const TBXMLNode& node) {
  const auto escape = [](const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
      switch (c) {
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '&':
          escaped += "&amp;";
          break;
        case '"':
          escaped += "&quot;";
          break;
        default:
          // XML 1.0 has no control characters besides tab and line breaks: the escape of references goes as a tab.
          escaped += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '\t' : c;
      }
    }
    return escaped;
  };
  out << "<n k=\"" << escape(node.FName) << "\">";
  if (node.FChildNodes.empty()) out << escape(node.FValue);
  for (const TBXMLNodePtr& child : node.FChildNodes) WriteXml(out, *child);
  out << "</n>";
}

// Documents before major 90 held the path of a join item's original as a bare UID text.
void WriteOldOriginalPaths(TBXMLNode& node) {
  // Only a node with both an Attribute child and a Path child that holds a UID is rewritten; a
  // Path elsewhere keeps its form.
  if (node.FindChild("Attribute") != nullptr) {
    if (const TBXMLNodePtr path = node.FindChild("Path")) {
      if (const TBXMLNodePtr uid = path->FindChild("UID")) {
        // Copied before the children are cleared, since the text belongs to one of them.
        const std::string text = uid->FValue;
        path->FChildNodes.clear();
        path->SetValue(text);
      }
    }
  }
  for (const TBXMLNodePtr& child : node.FChildNodes) WriteOldOriginalPaths(*child);
}

// Writes the application as a current document, as a major-40 one and in an XML form; the expected
// texts of its expressions.
std::vector<TExpected> Generate(const std::string& path, const std::string& oldPath, const std::string& xmlPath) {
  std::vector<TExpected> expected;
  TApplication app(nullptr);
  app.InitNewApplication();
  std::vector<TTable*> sources;
  int32_t expressionsLeft = Expressions;
  for (int32_t t = 0; t < Tables; ++t) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    // Tables, joins and lookup paths take their ids from separate first numbers (0x5000, 0x6000,
    // 0x7000), so the three series cannot collide.
    table->FUID = TUID(0x5000, 1 + static_cast<uint64_t>(t));
    table->FName = "Table" + std::to_string(t);
    table->ConnectionString.SetText("'driver={lufile};filename=table" + std::to_string(t) + ".csv;'");
    TTable* added = app.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    sources.push_back(added);
    // Spreads what is left over the remaining tables, rounded up. Table 0 gets (2000 + 299) / 300
    // = 7; the first 200 tables get 7 and the last 100 get 6, which adds up to exactly 2,000.
    const int32_t expressions = (expressionsLeft + Tables - 1 - t) / (Tables - t);
    expressionsLeft -= expressions;
    TTableItem* first = nullptr;
    for (int32_t a = 0; a < ItemsPerTable - expressions; ++a) {
      TTableItem* item = added->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Attribute" + std::to_string(a),
                                                                               adtInteger, std::vector<std::string>{}),
                                             false, false);
      // The join loop below takes public attributes only, so this limit sets the number of join
      // items. In table 0, with 53 plain attributes, the last 3 are private.
      if (a >= PublicPerTable) item->FAvailability = aaPrivate;
      if (first == nullptr) first = item;
    }
    // The formulas refer to the table's first plain attribute, so the plain attributes have to be
    // added before them.
    const std::string reference = AttributeReferenceText(*first, false, 'A');
    for (int32_t e = 0; e < expressions; ++e) {
      auto formula = std::make_unique<TAttributeExpression>(nullptr);
      formula->SetName("Formula" + std::to_string(e));
      formula->SetExpression(ExpressionText(reference, e));
      formula->FAvailability = aaPrivate;
      TTableItem* item = added->AddAttribute(std::move(formula), false, false);
      expected.push_back({item->UID(), ExpressionText(reference, e), RenamedText(reference, e)});
    }
  }
  for (int32_t j = 0; j < JoinTables; ++j) {
    auto join = std::make_unique<TTableJoin>();
    join->FUID = TUID(0x6000, 1 + static_cast<uint64_t>(j));
    join->FName = "Join" + std::to_string(j);
    auto* added = static_cast<TTableJoin*>(app.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0));
    std::vector<TUID> leaves;
    // Each join starts six tables after the one before and so shares 14 tables with it. The index
    // wraps around: join 49 takes tables 294 to 299, then 0 to 13.
    for (int32_t k = 0; k < LeavesPerJoin; ++k)
      leaves.push_back(sources[static_cast<size_t>((j * 6 + k) % Tables)]->UID());
    BuildLookup(*added, leaves, j);
    for (int32_t k = 0; k < LeavesPerJoin; ++k) {
      // Finds the leaf's entry in the layout of BuildLookup: leaf 18 is at 37, but the last, leaf
      // 19, is at 38, because no inner entry precedes it.
      const TUID pathId = added->Lookup().Entry(k < LeavesPerJoin - 1 ? 2 * k + 1 : 2 * k).PathId;
      TTable* source = app.MultiDataSet().GetTableByUID(leaves[static_cast<size_t>(k)]);
      for (TTableItem* original : source->GetAttributes()) {
        if (original->Availability() != aaPublic) continue;
        auto item = std::make_unique<TTableItemJoin>(nullptr);
        item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original->UID(), original->Name()}}, pathId);
        // Every source table has an Attribute0, so the table name in front keeps the items of one
        // join apart, as in "Table6_Attribute0".
        item->SetName(source->Name() + "_" + original->Name());
        added->AddAttribute(std::move(item), false, false);
      }
    }
  }
  for (int32_t d = 0; d < Dashboards; ++d)
    app.NavInfo().AddDashboard("Dashboard " + std::to_string(d), "", TUID::TreeRootId(), TUID());

  // One document serves all three files. The current and the XML form must be written first,
  // because the steps for the major-40 form change it in place.
  const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);
  {
    TFileStream file(path, fmCreate);
    app.WriteProjectDocument(file, "BXML", "", document);
  }
  std::ofstream xml(xmlPath, std::ios::binary);
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  WriteXml(xml, *document->DocumentElement());
  xml.close();
  // The same document as a major-40 one.
  const TBXMLNodePtr info = document->DocumentElement()->FindChild("LumoraVersionInfo");
  // The expression texts are not touched: both files hold the old names. Only the version tells
  // the opening whether to rename them, which is why the two opens expect different texts.
  info->FindChild("ProjectVersionMajor")->SetValue("40");
  info->FindChild("ProjectVersionMinor")->SetValue("0");
  for (const char* extra : {"ProjectVersionMajorExtra", "ProjectVersionMinorExtra"})
    if (const TBXMLNodePtr node = info->FindChild(extra)) info->RemoveChild(node);
  WriteOldOriginalPaths(*document->DocumentElement());
  TFileStream old(oldPath, fmCreate);
  app.WriteProjectDocument(old, "BXML", "", document);
  return expected;
}

void CheckOpened(TApplication& app, const std::vector<TExpected>& expected, bool renamed, const char* what) {
  // A repair line tells more than a count.
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  for (const std::string& line : lines)
    if (line.starts_with("Error: ") || line.starts_with("Warning: ")) Fail(std::string(what) + " logged: " + line);
  for (const TExpected& row : expected) {
    // The result is null both when the item is gone and when it came back as another class, so
    // either one fails.
    const auto* item =
        dynamic_cast<const TAttributeExpression*>(app.MultiDataSet().GetAttributeByUIDNoCreate(row.Item));
    if (item == nullptr) Fail(std::string(what) + ": an expression is missing");
    if (item->Expression() != (renamed ? row.Renamed : row.Current))
      Fail(std::string(what) + ": expression " + item->Expression());
  }
  size_t joinItems = 0;
  for (TTable* table : app.MultiDataSet().GetTables())
    if (dynamic_cast<TTableJoin*>(table) != nullptr) joinItems += table->GetAttributes().size();
  // Lower bounds, here and for the dashboards: losses fail, additions do not.
  if (joinItems < static_cast<size_t>(JoinTables) * LeavesPerJoin * PublicPerTable)
    Fail(std::string(what) + ": join items lost (" + std::to_string(joinItems) + ")");
  if (app.NavInfo().FDashboards.size() < static_cast<size_t>(Dashboards)) Fail(std::string(what) + ": dashboards lost");
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  int32_t rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  const std::string current = root + "current.lup", old = root + "major40.lup", xml = root + "document.xml";
  const std::vector<TExpected> expected = Generate(current, old, xml);
  // Takes out what generation logged, so that the first CheckOpened judges only the lines of its
  // own open.
  TakeCollectedLogMessages();
  // Opened by path, as the load-and-save command does: the core selects nothing.
  TInstallLayout layout = GetInstallLayout();
  // Changes a copy of the present layout and installs it before the core is created.
  layout.FInstallDir = root;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));
  TCore core(atWebLive, std::string("{}"));
  // Looked up once, outside the timers. Without xmllint only the floor is left out; the other
  // figures are still measured.
  const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  const std::string xmllint = "xmllint --noout --huge '" + xml + "'";

  std::vector<double> currentOpen, oldOpen, floor, repair;
  for (int32_t round = 0; round < rounds; ++round) {
    {
      TApplication app(&core);
      TDateTime none(0);
      // The timer covers the opening alone: the application is constructed before it starts, and
      // the checks and the destruction come after it has stopped.
      const auto start = Clock::now();
      app.OpenApplicationFromPath(current, ldDoNotLoadData, 0, none);
      currentOpen.push_back(MillisecondsSince(start));
      CheckOpened(app, expected, false, "current open");
      const auto again = Clock::now();
      // Runs on the application just opened and checked, so it times the pass over references that
      // are already in order. The check after it shows that the pass changed no expression and
      // logged no error or warning.
      app.FixSomeInvalidAttributeRefs(true, {}, {&app, &app, &app}, nullptr);
      repair.push_back(MillisecondsSince(again));
      CheckOpened(app, expected, false, "repair");
    }
    {
      // A scope of its own: the application of the current open is destroyed before this one is
      // created, so the two never share memory or time.
      TApplication app(&core);
      TDateTime none(0);
      const auto start = Clock::now();
      app.OpenApplicationFromPath(old, ldDoNotLoadData, 0, none);
      oldOpen.push_back(MillisecondsSince(start));
      CheckOpened(app, expected, true, "major-40 open");
    }
    if (haveXmllint) {
      // This time includes starting a shell and the xmllint process, not just the parsing.
      const auto start = Clock::now();
      if (std::system(xmllint.c_str()) != 0) Fail("xmllint refused the XML form");
      floor.push_back(MillisecondsSince(start));
    }
  }
  std::printf(
      "application of %d tables, %d expressions, %d join tables of %d join items, %d dashboards, %d rounds "
      "(median ms)\n",
      Tables, Expressions, JoinTables, LeavesPerJoin * PublicPerTable, Dashboards, rounds);
  std::printf("current open:                %9.3f\n", Median(currentOpen));
  std::printf("major-40 open:               %9.3f  (%.2fx the current open)\n", Median(oldOpen),
              Median(oldOpen) / Median(currentOpen));
  std::printf("repair after loading:        %9.3f\n", Median(repair));
  // Without xmllint no floor was sampled, so its median is not asked for.
  if (haveXmllint)
    std::printf("xmllint --noout (floor):     %9.3f\n", Median(floor));
  else
    std::printf("xmllint not found: scripts/install-bench-peers installs libxml2-utils\n");
  return 0;
}
