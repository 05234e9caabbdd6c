#pragma once

// The rows of a view's level tree as a workbook grid: every path from the root to a deepest exported
// node becomes a row (the children of a stacked level share their parent's row), every normal label
// of a node on the path a column, header and footer labels rows above and below the value rows.

#include "export/UExportCells.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TExcelSheet;
class TLibXLBook;
struct TDisplaySettings;

// A label of a level as the walk sees it; Id is the caller's.
struct TTreeExportLabel {
  std::string Name;
  TRenderposition Position = rpNormal;
  int32_t Id = -1;
};

// What the walk reads of the rendered tree.
struct TTreeExportSource {
  // Per level, outermost first: its exported labels in level order.
  std::vector<std::vector<TTreeExportLabel>> Labels;
  // Per level: whether it is stacked and whether it adds its empty nodes.
  std::vector<bool> Stacked;
  std::vector<bool> AddEmptyNodes;
  // The deepest level that keeps a label.
  int32_t DepthLimit = 0;
  bool ExportOnlyFullRows = false;
  // The children of a node in the level below, in order.
  std::function<std::vector<int32_t>(int32_t level, int32_t node)> Children;
  // The label's value at the node; code -1 where its visibility expression is false.
  std::function<TKivVarPtr(int32_t level, const TTreeExportLabel& label, int32_t node)> Evaluate;
  // The caption of a column of the label on the level.
  std::function<std::string(int32_t level, const TTreeExportLabel& label)> Caption;
};

struct TTreeGridCell {
  // Null for a cell never written.
  TKivVarPtr Value;
  // The label's Id, -1 for a caption.
  int32_t Label = -1;
};

struct TTreeGrid {
  std::vector<std::vector<TTreeGridCell>> Rows;
  // Characters per column, 8 at least.
  std::vector<uint32_t> Widths;
  // The first row of values; 0 when no row was emitted.
  uint32_t FirstValueRow = 0;
};

// Walks the tree from its root node (level 0, node 0) and lays out the grid.
TTreeGrid BuildTreeGrid(const TTreeExportSource& source);

// How a cell of a label is written: its display settings, colour (ARGB) and weight.
struct TTreeCellLook {
  const TDisplaySettings* DisplaySettings;
  uint32_t Colour;
  bool Bold;
};

// Writes grid row g to sheet row firstRow + g, leaving out columns without a value from the first
// value row on and never-written cells, and sets the widths of the written columns (at most 40).
void WriteTreeGrid(const TTreeGrid& grid, TLibXLBook& book, TExcelSheet& sheet, uint32_t firstRow,
                   const std::function<TTreeCellLook(int32_t label)>& look);

}  // namespace DudizezAzevoz
