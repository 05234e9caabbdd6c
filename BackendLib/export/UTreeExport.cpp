/*
 * Flattens a tree of label values into a grid of cells and writes that grid into a workbook sheet.
 * The walk goes depth first from node 0 of level 0 and keeps the columns of the current path on a
 * stack. When a row is due, the stack's values are copied into the grid and the stack is cut back,
 * so that siblings reuse the same column positions. WriteTreeGrid then relies on the grid's widths
 * and first value row to drop columns without values and to size the rest.
 */
#include "export/UTreeExport.h"

#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "model/UDisplaySettings.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Unknown, null, and texts that are empty or carry a special code.
bool IsEmptyValue(const TKivVar* value) {
  if (!value) return true;
  if (value->Code == KivCodeUnknown || value->Code == KivCodeNull) return true;
  if (value->Type == varString) return value->Code < 0 || value->AsString(nullptr).empty();
  return false;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "né" has three bytes and
// counts 2.
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// A header or footer value held on its column until the next emitted row writes it.
struct TPending {
  TKivVarPtr Value;
  int32_t Label;
};

// One entry of the path's stack. Decided turns true once a row attempt has looked at the column,
// so an ancestor's column forces a row only the first time.
struct TColumn {
  int32_t Level;
  bool Decided = false;
  TKivVarPtr Value;
  TTreeExportLabel Label;
  std::vector<TPending> Headers;
  std::vector<TPending> Footers;
};

// Serves one Run, which moves the grid out, and holds the source by reference, so the source must
// outlive the walk.
class TTreeWalk {
 public:
  explicit TTreeWalk(const TTreeExportSource& source) : FSource(source) {}

  TTreeGrid Run() {
    if (!FSource.Labels.empty()) Visit(0, 0, false);
    FGrid.FirstValueRow = FFirstValueRow;
    return std::move(FGrid);
  }

 private:
  bool Stacked(int32_t level) const {
    return level < static_cast<int32_t>(FSource.Stacked.size()) && FSource.Stacked[static_cast<size_t>(level)];
  }
  bool AddsEmptyNodes(int32_t level) const {
    return level < static_cast<int32_t>(FSource.AddEmptyNodes.size()) &&
           FSource.AddEmptyNodes[static_cast<size_t>(level)];
  }
  int32_t LevelCount() const { return static_cast<int32_t>(FSource.Labels.size()); }

  // Grows the grid on demand, so rows can differ in length and skipped rows stay empty. Widths
  // start at 8 characters; a value whose text conversion throws is still stored but widens
  // nothing.
  void Put(uint32_t row, size_t column, TKivVarPtr value, int32_t label) {
    if (FGrid.Rows.size() <= row) FGrid.Rows.resize(row + 1);
    auto& cells = FGrid.Rows[row];
    if (cells.size() <= column) cells.resize(column + 1);
    if (FGrid.Widths.size() <= column) FGrid.Widths.resize(column + 1, 8);
    if (value && value->Code != KivCodeUnknown) {
      static const TDisplaySettings defaults;
      std::string text;
      try {
        text = value->ToText(defaults);
      } catch (const std::exception&) {
      }
      FGrid.Widths[column] = std::max(FGrid.Widths[column], static_cast<uint32_t>(Characters(text)));
    }
    cells[column] = {std::move(value), label};
  }

  // Needs the node's normal columns on the stack already, because the value hangs on one of them;
  // k indexes the whole stack, not just the part from start.
  void Attach(const TTreeExportLabel& label, int32_t level, int32_t node, size_t start, bool header) {
    TKivVarPtr value = FSource.Evaluate(level, label, node);
    if (!value || value->Code == KivCodeUnknown) return;
    std::vector<std::string> names;
    for (const TColumn& column : FColumns) names.push_back(column.Label.Name);
    const std::vector<int32_t> counts(FSource.Labels[static_cast<size_t>(level)].size(), 0);
    const int32_t k =
        FindCaptionColumn(names, label.Name, header ? "header" : "footer", counts, static_cast<int32_t>(start));
    // A node that added no columns has nothing to put the value over.
    if (k < 0 || static_cast<size_t>(k) >= FColumns.size()) return;
    auto& pending = header ? FColumns[static_cast<size_t>(k)].Headers : FColumns[static_cast<size_t>(k)].Footers;
    pending.push_back({std::move(value), label.Id});
  }

  // With grouped set, an ancestor is collecting several children into one row, so this node may
  // leave its columns on the stack for that ancestor to emit and cut.
  void Visit(int32_t level, int32_t node, bool grouped) {
    const size_t start = FColumns.size();
    const auto& labels = FSource.Labels[static_cast<size_t>(level)];
    for (const TTreeExportLabel& label : labels)
      if (label.Position == rpNormal) FColumns.push_back({level, false, FSource.Evaluate(level, label, node), label, {}, {}});
    for (const TTreeExportLabel& label : labels)
      if (label.Position == rpHeader) Attach(label, level, node, start, true);
    for (const TTreeExportLabel& label : labels)
      if (label.Position == rpFooter) Attach(label, level, node, start, false);

    const int32_t below = level + 1;
    std::vector<int32_t> children;
    if (level < FSource.DepthLimit && below < LevelCount()) children = FSource.Children(level, node);
    if (!children.empty()) {
      // The children's columns pile up side by side behind this node's, and only the outermost
      // ungrouped node emits them as one row.
      if (Stacked(below) && AddsEmptyNodes(below)) {
        for (const int32_t child : children) Visit(below, child, true);
        if (!grouped) {
          EmitRow();
          FColumns.resize(start);
        }
        return;
      }
      // Each child goes into rows of its own, while this node's columns stay on the stack and
      // repeat their values in them.
      if (!Stacked(below)) {
        for (const int32_t child : children) Visit(below, child, grouped);
        if (!grouped) FColumns.resize(start);
        return;
      }
    }
    if (!grouped) {
      EmitRow();
      FColumns.resize(start);
      return;
    }
    // Returning without a cut leaves the columns for the collecting ancestor's row.
    if (level >= FSource.DepthLimit || (below < LevelCount() && Stacked(below))) return;
    EmitRow();
    FColumns.resize(start);
  }

  void EmitRow() {
    if (FColumns.empty()) return;
    const int32_t lastLevel = FColumns.back().Level;
    bool emit = false;
    for (TColumn& column : FColumns) {
      // A row is due when a column is new, unless only full rows are wanted, or when the deepest
      // level has a non-empty value.
      if ((!column.Decided && !FSource.ExportOnlyFullRows) ||
          (column.Level == lastLevel && !IsEmptyValue(column.Value.get())))
        emit = true;
      column.Decided = true;
    }
    if (!emit) return;
    const bool first = !FEmitted;
    size_t headers = 0;
    for (const TColumn& column : FColumns) headers = std::max(headers, column.Headers.size());
    // The first row reserves at least one line above the values for captions.
    const auto H = static_cast<uint32_t>(first ? std::max<size_t>(headers, 1) : headers);
    // A blank row sets off headers and preceding footers. The first row without headers has H = 1
    // and R0 = 2: captions in row 2, values in row 3. A plain next row lands in row 4; with one
    // header it would be header 5, values 6, row 4 blank.
    const uint32_t R0 = FRowCounter + ((H > 0 || FFooterMark) ? 2 : 1);
    for (size_t k = 0; k < FColumns.size(); ++k) {
      TColumn& column = FColumns[k];
      const auto n = static_cast<uint32_t>(column.Headers.size());
      // Shorter header lists are aligned to the bottom, directly above the value.
      for (uint32_t j = 0; j < n; ++j)
        Put(R0 + H - n + j, k, std::move(column.Headers[j].Value), column.Headers[j].Label);
      if (first && n == 0)
        Put(R0 + H - 1, k, NewStringVar(FSource.Caption(column.Level, column.Label)), -1);
      column.Headers.clear();
    }
    const uint32_t V = R0 + H;
    if (first) FFirstValueRow = V;
    size_t footers = 0;
    for (size_t k = 0; k < FColumns.size(); ++k) {
      TColumn& column = FColumns[k];
      // Cloned, not moved, since an ancestor's column is written again in later rows; headers and
      // footers are moved and cleared because they appear once.
      Put(V, k, column.Value ? CloneVar(*column.Value) : NewUnknownVar(), column.Label.Id);
      for (size_t j = 0; j < column.Footers.size(); ++j)
        Put(V + 1 + static_cast<uint32_t>(j), k, std::move(column.Footers[j].Value), column.Footers[j].Label);
      footers = std::max(footers, column.Footers.size());
      column.Footers.clear();
    }
    FRowCounter = V + static_cast<uint32_t>(footers);
    FFooterMark = footers > 0;
    FEmitted = true;
  }

  const TTreeExportSource& FSource;
  TTreeGrid FGrid;
  std::vector<TColumn> FColumns;
  uint32_t FRowCounter = 0;
  uint32_t FFirstValueRow = 0;
  bool FFooterMark = false;
  bool FEmitted = false;
};

}  // namespace

TTreeGrid BuildTreeGrid(const TTreeExportSource& source) { return TTreeWalk(source).Run(); }

void WriteTreeGrid(const TTreeGrid& grid, TLibXLBook& book, TExcelSheet& sheet, uint32_t firstRow,
                   const std::function<TTreeCellLook(int32_t label)>& look) {
  const size_t width = grid.Widths.size();
  std::vector<bool> kept(width, false);
  // Only rows from the first value row on can keep a column, so a caption alone does not.
  for (size_t g = grid.FirstValueRow; g < grid.Rows.size(); ++g)
    for (size_t c = 0; c < grid.Rows[g].size(); ++c)
      if (!IsEmptyValue(grid.Rows[g][c].Value.get())) kept[c] = true;
  std::vector<uint32_t> target(width, 0);
  uint32_t next = 0;
  // Closes the gaps: with columns 0 and 2 kept, column 2 goes to sheet column 1.
  for (size_t c = 0; c < width; ++c)
    if (kept[c]) target[c] = next++;
  for (size_t g = 0; g < grid.Rows.size(); ++g)
    for (size_t c = 0; c < grid.Rows[g].size(); ++c) {
      const TTreeGridCell& cell = grid.Rows[g][c];
      if (!kept[c] || !cell.Value || cell.Value->Code == KivCodeUnknown) continue;
      // Captions carry label -1, so the callback must handle it and give non-null display settings
      // for it too.
      const TTreeCellLook style = look(cell.Label);
      WriteVarCell(*style.DisplaySettings, book, sheet, firstRow + static_cast<uint32_t>(g), target[c], *cell.Value,
                   style.Colour, style.Bold);
    }
  for (size_t c = 0; c < width; ++c)
    if (kept[c]) sheet.SetColumnWidth(target[c], target[c], std::min<uint32_t>(grid.Widths[c] + 1, 40));
}

}  // namespace DudizezAzevoz
