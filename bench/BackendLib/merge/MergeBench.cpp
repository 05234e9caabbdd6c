// The three-way merge of a generated application document of about 100,000 nodes: a data set of tables,
// each with a UID-keyed list of attributes of ten nodes each. Mine and theirs each change 1 % of the
// nodes (values of different attributes), add attributes and delete others, never the same ones, so the
// merge decides everything without a conflict. The document merges as the application's classes merge
// it: the lists item by item in the merged order (Nodes::MergeUIDArray), each item's changed fields
// with the generic merge (Nodes::MergeRemainingChildren). A round merges the three trees into a fresh
// result and removes the nodes marked deleted; every round's result is compared node by node with the
// document built with both sides' changes, and must come without conflicts. Prints one JSON object:
// nodes, changed nodes per side, seconds of each round, the best round, and the process's peak memory
// (getrusage's max RSS) before the first merge and after the last.
//
//   merge_bench [--tables 100] [--attributes 100] [--rounds 5]

#include "merge/UApplicationMerge.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

TUID TableId(int32_t t) { return TUID(0x1000u + static_cast<uint64_t>(t), 1); }
TUID AttributeId(int32_t t, int32_t a) { return TUID(static_cast<uint64_t>(t) << 20 | static_cast<uint64_t>(a), 2); }

constexpr int32_t FieldsPerAttribute = 7;

// What one side does: the attributes whose field it changes, the ones it deletes, the ones it adds.
struct TSide {
  std::set<std::pair<int32_t, int32_t>> Changed, Deleted;
  std::vector<std::pair<int32_t, int32_t>> Added;  // after attribute (t, a) a new one numbered a + 1000000
};

struct TShape {
  int32_t Tables = 100, Attributes = 100;
};

// The document: "LumoraProjectFile" > "LumoraMultiDataset80" > "Tables" [ table { UID, Name,
// "Attributes" [ attribute { UID, Name, Field0 .. Field6 } ] } ].
TBXMLDocumentPtr Generate(const TShape& shape, const std::vector<const TSide*>& sides) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr tables =
      document->DocumentElementByName("LumoraProjectFile")->AddChild("LumoraMultiDataset80")->AddChild("Tables", lutArray);
  const auto addAttribute = [](const TBXMLNodePtr& list, int32_t t, int32_t a, bool changed) {
    const TBXMLNodePtr attribute = list->AddChild("");
    attribute->AddChild("UID")->SetValue(AttributeId(t, a).ToString());
    attribute->AddChild("Name")->SetValue("Attribute " + std::to_string(a));
    for (int32_t f = 0; f < FieldsPerAttribute; ++f)
      attribute->AddChild("Field" + std::to_string(f))->SetValue(changed && f == 3 ? "changed" : std::to_string(f * a));
  };
  for (int32_t t = 0; t < shape.Tables; ++t) {
    const TBXMLNodePtr table = tables->AddChild("");
    table->AddChild("UID")->SetValue(TableId(t).ToString());
    table->AddChild("Name")->SetValue("Table " + std::to_string(t));
    const TBXMLNodePtr attributes = table->AddChild("Attributes", lutArray);
    for (int32_t a = 0; a < shape.Attributes; ++a) {
      bool deleted = false, changed = false;
      for (const TSide* side : sides) {
        deleted = deleted || side->Deleted.contains({t, a});
        changed = changed || side->Changed.contains({t, a});
      }
      if (!deleted) addAttribute(attributes, t, a, changed);
      for (const TSide* side : sides)
        for (const auto& added : side->Added)
          if (added == std::make_pair(t, a)) addAttribute(attributes, t, a + 1000000, false);
    }
  }
  return document;
}

int64_t CountNodes(const TBXMLNodePtr& node) {
  int64_t count = 1;
  for (const TBXMLNodePtr& child : node->FChildNodes) count += CountNodes(child);
  return count;
}

// The attributes' own merge: their fields, generically.
void MergeAttributes(Nodes& table, TMergeConflict& root) {
  Nodes attributes = table.Child("Attributes");
  attributes.MergeUIDArray([&](Nodes& attribute, const TUID&, MergeResult) { attribute.MergeRemainingChildren({}, root); },
                           "UID", uidmrIgnoreOrder, root, {});
}

void MergeDocument(Nodes& nodes, TMergeConflict& root) {
  Nodes dataSet = nodes.Child("LumoraMultiDataset80");
  Nodes tables = dataSet.Child("Tables");
  tables.MergeUIDArray(
      [&](Nodes& table, const TUID&, MergeResult) {
        table.MergeRemainingChildren({"Attributes"}, root);
        MergeAttributes(table, root);
      },
      "UID", uidmrIgnoreOrder, root, {});
}

int32_t IntArgument(int argc, char** argv, const std::string& name, int32_t def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  TShape shape;
  shape.Tables = IntArgument(argc, argv, "--tables", 100);
  shape.Attributes = IntArgument(argc, argv, "--attributes", 100);
  const int32_t rounds = IntArgument(argc, argv, "--rounds", 5);
  const int64_t nodesPerAttribute = 3 + FieldsPerAttribute;
  const int64_t target = shape.Tables * shape.Attributes * nodesPerAttribute / 100;  // 1 % of the nodes

  // Mine changes a field of every tenth attribute from the first, theirs from the sixth: never the same one.
  TSide mine, thrs;
  for (int32_t t = 0; t < shape.Tables; ++t) {
    for (int32_t a = 0; a < shape.Attributes; ++a) {
      const int64_t index = static_cast<int64_t>(t) * shape.Attributes + a;
      if (index % 10 == 0 && static_cast<int64_t>(mine.Changed.size()) < target) mine.Changed.insert({t, a});
      if (index % 10 == 5 && static_cast<int64_t>(thrs.Changed.size()) < target) thrs.Changed.insert({t, a});
    }
    if (t % 10 == 1) {
      mine.Deleted.insert({t, 2});
      thrs.Deleted.insert({t, 7});
      mine.Added.push_back({t, 3});
      thrs.Added.push_back({t, 8});
    }
  }
  const TBXMLDocumentPtr base = Generate(shape, {}), mineDoc = Generate(shape, {&mine}),
                         thrsDoc = Generate(shape, {&thrs}), expected = Generate(shape, {&mine, &thrs});
  const int64_t nodes = CountNodes(base->DocumentElement());
  const double peakBefore = PeakRssMegabytes();

  std::vector<double> seconds;
  for (int32_t round = 0; round < rounds; ++round) {
    const TBXMLDocumentPtr result = NewBXMLDocument();
    TApplicationMergeConflict root;
    Nodes step(cpMerge, nullptr, nullptr, base->DocumentElement(), mineDoc->DocumentElement(),
               thrsDoc->DocumentElement(), result->DocumentElementByName("LumoraProjectFile"));
    const auto start = std::chrono::steady_clock::now();
    MergeDocument(step, root);
    step.Result->RemoveDeletedNodes();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!root.ChildConflicts.empty()) Fail("The merge reported " + std::to_string(root.CountConflicts() - 1) + " conflicts.");
    const std::vector<std::string> differences = CompareDocumentTrees(step.Result, expected->DocumentElement());
    if (!differences.empty()) Fail("The merged document differs: " + differences.front());
  }
  std::ostringstream json;
  json << "{\"nodes\":" << nodes << ",\"changedNodesPerSide\":" << mine.Changed.size() << ",\"addedPerSide\":"
       << mine.Added.size() << ",\"deletedPerSide\":" << mine.Deleted.size() << ",\"seconds\":[";
  for (size_t i = 0; i < seconds.size(); ++i) json << (i ? "," : "") << seconds[i];
  json << "],\"bestSeconds\":" << *std::min_element(seconds.begin(), seconds.end())
       << ",\"peakRssMBBefore\":" << peakBefore << ",\"peakRssMBAfter\":" << PeakRssMegabytes() << "}";
  std::cout << json.str() << "\n";
  return 0;
}
