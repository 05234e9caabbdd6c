#pragma once

// A table of plain attributes, a view whose levels divide the records by them, and the tree built over
// that view: the fixture of the build and of the passes that run on built trees.

#include "SysUtils.h"
#include "attributes/AttributeTesting.h"
#include "model/URecordVisibility.h"
#include "views/TreeInvariants.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lu_test {

class TreeBuildFixture : public attribute_test::AttributeFixture {
 protected:
  std::unique_ptr<DudizezAzevoz::TView> View;
  std::unique_ptr<DudizezAzevoz::TTree> Tree;

  // A plain attribute of the table, which is made with one record per value on first use. The data set
  // knows the attribute by its UID, so that levels and settings can refer to it.
  DudizezAzevoz::TAttributePlain* Attribute(const std::string& name, std::vector<std::string> values,
                                            DudizezAzevoz::TAttributeDataType type = DudizezAzevoz::adtString) {
    if (Table == nullptr) MakeTable(static_cast<int32_t>(values.size()));
    DudizezAzevoz::TAttributePlain* attribute = attribute_test::AddPlainAttribute(Table, name, type, std::move(values));
    DataSet.AddToAttributeUIDCache(attribute);
    return attribute;
  }

  // A view over the table: the top level (no attribute), one level per item (null: a level without
  // attribute), then the records level. Levels are captioned "L0", "L1", ...
  DudizezAzevoz::TView& MakeView(const std::vector<DudizezAzevoz::TTableItem*>& levels) {
    if (Table == nullptr) MakeTable(0);
    View = std::make_unique<DudizezAzevoz::TView>(nullptr, &App);
    View->FUID = DudizezAzevoz::TUID::CreateUnique();
    View->Settings.TableName.UID = Table->UID();
    View->GetLevel(0)->GUICaption = "L0";
    for (size_t i = 0; i <= levels.size(); ++i) {
      auto level = std::make_unique<DudizezAzevoz::TViewLevel>(View.get());
      level->GUICaption = "L" + std::to_string(i + 1);
      if (i < levels.size() && levels[i] != nullptr) level->InternalAttribute = {{levels[i]->UID(), levels[i]->Name()}};
      View->InsertLevel(std::move(level), static_cast<int32_t>(i + 1));
    }
    return *View;
  }

  DudizezAzevoz::TViewSettings& Settings() { return View->Settings; }
  // The view level at the depth (0 the top level, the last one the records level).
  DudizezAzevoz::TViewLevel& ViewLevel(int32_t depth) { return *View->GetLevel(depth); }
  // Makes the records level sized by the attribute, which the build then reads in value order.
  void SizeBy(DudizezAzevoz::TTableItem* attribute, DudizezAzevoz::TSortDirection direction) {
    Settings().UserSizeAttribute = {{attribute->UID(), attribute->Name()}};
    DudizezAzevoz::TViewLevel& records = ViewLevel(View->LevelCount() - 1);
    records.SizeMethod = DudizezAzevoz::smVariable;
    records.SortMethod = DudizezAzevoz::soSize;
    records.SortDirection = direction;
  }

  // A new tree of the view, built; the fixture keeps it.
  DudizezAzevoz::TTree& Build(DudizezAzevoz::IRecordVisibility* selected = nullptr, bool addEmptyRecord = false) {
    Tree = std::make_unique<DudizezAzevoz::TTree>(View->GetLevel(0), &View->Settings, Table, selected, addEmptyRecord);
    DudizezAzevoz::TTreeMapNode root;
    Tree->BuildTree(View.get(), root);
    return *Tree;
  }

  // Restores the hierarchy after nodes were dropped or moved, then recounts the leaves as the filter
  // pass does after it compacts.
  void Regroup(bool compact, bool reorder) {
    Tree->CreateChildrenArrays(compact, reorder);
    Tree->SetArrayLengths(2);
    Tree->TreeLevels.front()->UpdateRecordCounts(0);
  }

  DudizezAzevoz::TTreeLevel& Level(int32_t depth) { return *Tree->TreeLevels[static_cast<size_t>(depth)]; }

  // The nodes of a grouping level as "text(children)" separated by blanks, the text being the division
  // attribute's value text, or the value index in angle brackets for special values and levels without
  // attribute; the records level as its record numbers separated by blanks.
  std::string Describe(int32_t depth) {
    const DudizezAzevoz::TTreeLevel& level = Level(depth);
    std::string text;
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      if (i > 0) text += ' ';
      const auto n = static_cast<uint64_t>(i);
      if (level.Down == nullptr) {
        text += std::to_string(level.NRecord[n].Index);
        continue;
      }
      const DudizezAzevoz::TValueIndex v = level.NValueIndex[n];
      text += v >= 0 && level.DivisionAttribute != nullptr
                  ? level.DivisionAttribute->ValueToString(v, DudizezAzevoz::StandardFormatSettings)
                  : "<" + std::to_string(v) + ">";
      if (level.NChildCount.size() == level.NParent.size()) text += "(" + std::to_string(level.NChildCount[n]) + ")";
    }
    return text;
  }
};

}  // namespace lu_test
