/*
 * Turns a view's level tree into a workbook: it renders the view again apart from the screen,
 * selects the labels to export, writes the root's labels as lines and the rest as a grid. The grid
 * builder gets a source object with callbacks for children, values and captions, and refers to
 * labels by integer ids. The callbacks use locals of the export function, so the grid must be
 * built and written before it returns. The extra renderer belongs to the table meanwhile and is
 * removed on exit, also after an exception.
 */
#include "application/export/UTreeWorkbook.h"

#include "UTextHelpers.h"
#include "text/UStringRoutines.h"
#include "application/document/UApplication.h"
#include "application/export/UExportSheetRows.h"
#include "checks/UDashboardChecks.h"
#include "dashboards/UDashboardItemView.h"
#include "export/UExcel.h"
#include "export/UExportCells.h"
#include "export/ULibXL.h"
#include "export/UTreeExport.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "rendering/URenderView.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Changes only A to Z and leaves other bytes alone, so UTF-8 text stays intact and the result does
// not depend on the locale.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsExportableLabel(const TOverlay& overlay, const TTreeLevel& level) {
  const auto* label = dynamic_cast<const TOverlayLabel*>(&overlay);
  // Marlett is a Windows symbol font whose letters draw glyphs such as arrows; in a cell they
  // would read as stray letters.
  if (!label || label->LabelFont.Name == "Marlett") return false;
  // A label that is always visible is exported unless marked esDoNotExport. One with any other
  // visibility is exported only when marked esExportOnly.
  if (label->Visibility == vbAlways ? label->ExportState == esDoNotExport : label->ExportState != esExportOnly)
    return false;
  // On a level that divides by no attribute, these two expressions have no attribute or category
  // to name.
  if (level.DivisionAttribute == nullptr && (label->Expression.IsSameExpression(nullptr, "levelattributename") ||
                                             label->Expression.IsSameExpression(nullptr, "categoryname")))
    return false;
  return true;
}

// The children of a node lie side by side in the level below, so a first index and a count
// describe them: first 4 and count 3 give 4, 5 and 6. For a level without Down the two arrays are
// not read.
std::vector<int32_t> ChildrenOf(const TTreeLevel& level, int32_t node) {
  std::vector<int32_t> children;
  if (!level.Down) return children;
  const int32_t first = level.NFirstChild[static_cast<uint64_t>(node)];
  const int32_t count = level.NChildCount[static_cast<uint64_t>(node)];
  for (int32_t i = 0; i < count; ++i) children.push_back(first + i);
  return children;
}

}  // namespace

std::string ExportTreeToWorkbook(TDashboardItemView& item, const TDashboard& dashboard, TApplication& application,
                                 TRenderView* onScreen, const std::string& title, bool showTitle, bool showFilters,
                                 const std::function<std::string(const std::string&)>& translate) {
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  const TDisplaySettings& display = application.DisplaySettings;
  uint32_t row = 0;
  WriteDateRows(sheet, row, book, application);
  // As in the chart export, content starts at index 3 whatever the date rows did to the counter.
  row = 3;

  // A renderer of its own builds the level tree, so that the one on screen keeps its state.
  TTable* table = lu::assert_not_null(item.GetTable());
  auto made = std::make_unique<TRenderView>(item, &application);
  made->SetName("CheckExpressionOnTree renderer");
  // The table takes ownership, so made is empty from here on and render is a borrowed pointer that
  // is valid until the removal below.
  auto* render = static_cast<TRenderView*>(table->AddAttribute(std::move(made), false, false));
  const TUID renderUID = render->UID();
  // Runs on return and on an exception alike. Without it the table would keep one more renderer
  // after each export.
  const auto remove = lu::on_leave([&] { table->RemoveAttributeNoGhost(renderUID); });
  render->LinkedRenderer = onScreen;
  render->ViewportWidth = 1000;
  render->ViewportHeight = 1000;
  // The tree read on the next line is built by this call, so the link and the viewport size have
  // to be set before it.
  render->RenderView(1000, 1000, true, 0, 0);
  TTree& tree = *lu::assert_not_null(render->Tree.get());

  if (showTitle) WriteTextCell(display, book, sheet, row++, 0, title, ExportBlack, false);
  if (showFilters) WriteFilterRows(sheet, row, book, application, dashboard, item, translate);

  // The exported labels of every level; the deepest level keeping one limits the walk.
  std::vector<TTreeLevel*> levels;
  for (const auto& level : tree.TreeLevels) levels.push_back(level.get());
  std::vector<std::vector<TOverlayLabel*>> labels(levels.size());
  // Ends as the index of the deepest level with an exportable label. With labels on levels 0 and 2
  // it becomes 2, and level 1 is still walked although it has none.
  int32_t depthLimit = 0;
  for (size_t l = 0; l < levels.size(); ++l) {
    // The static cast relies on IsExportableLabel, which has already checked that the overlay is a
    // label.
    for (const auto& overlay : levels[l]->Overlays)
      if (IsExportableLabel(*overlay, *levels[l])) labels[l].push_back(static_cast<TOverlayLabel*>(overlay.get()));
    if (!labels[l].empty()) depthLimit = static_cast<int32_t>(l);
  }
  // A label whose visibility expression holds at no node of its level is not exported.
  for (size_t l = 0; l < levels.size() && static_cast<int32_t>(l) <= depthLimit; ++l)
    std::erase_if(labels[l], [&](TOverlayLabel* label) {
      if (!label->VisibilityExpressionObj) return false;
      // Stops at the first node where the expression holds. A level without nodes loses all its
      // labels that have such an expression.
      for (int32_t node = 0; node < levels[l]->LevelNodesCount; ++node)
        if (label->VisibilityExpressionObj->EvaluateAsBoolean(levels[l]->Node(node), &NoDependencyTracking))
          return false;
      return true;
    });

  // The root's labels are lines above the table: the name, then the value (texts line by line).
  if (!levels.empty() && levels[0]->LevelNodesCount > 0) {
    for (TOverlayLabel* label : labels[0]) {
      WriteTextCell(display, book, sheet, row, 0, label->Name, ExportBlack, false);
      // A label without a name puts its value in the first column, so no empty cell stands before
      // it.
      const uint32_t column = label->Name.empty() ? 0 : 1;
      const TKivVarPtr value = levels[0]->EvaluateLabelAtNode(*label, 0);
      if (value->Type == varString) {
        const std::string text = levels[0]->FormatLabelText(*label, 0);
        // Trimming each part also removes the line feed that a CR LF pair leaves behind: "A", CR
        // LF, "B" gives the rows A and B. The name stands beside the first part only.
        for (const std::string& part : SplitString(Trim(text), "\r"))
          WriteTextCell(display, book, sheet, row++, column, Trim(part), ExportBlack, false);
      } else {
        WriteVarCell(label->FEffectiveValid ? label->FEffectiveDisplaySettings : display, book, sheet, row++, column,
                     *value, ExportBlack, false);
      }
    }
    // These labels are already written as lines; left in the list they would appear in the grid
    // again.
    labels[0].clear();
  }

  TTreeExportSource source;
  // A label's id is its position here, which is how the callbacks below get from an exported label
  // back to the overlay.
  std::vector<TOverlayLabel*> byId;
  for (size_t l = 0; l < levels.size(); ++l) {
    // A list is added even for levels past the depth limit, so that an index into source.Labels is
    // still the level number.
    auto& exported = source.Labels.emplace_back();
    if (static_cast<int32_t>(l) > depthLimit) continue;
    for (TOverlayLabel* label : labels[l]) {
      std::string name = label->Name;
      const std::string lower = AsciiLower(name);
      // Labels with these names can occur on several levels and would share one name: "Header" on
      // level 2 becomes "HeaderLevel2". The render position is still taken from the unchanged
      // name.
      if (lower == "category" || lower == "header") name += "Level" + std::to_string(l);
      exported.push_back({name, RenderPositionOfName(label->Name), static_cast<int32_t>(byId.size())});
      byId.push_back(label);
    }
  }
  // The children of a stacked level share their parent's row; the root level is never stacked.
  source.Stacked.assign(levels.size(), false);
  for (size_t l = 1; l < levels.size(); ++l) source.Stacked[l] = levels[l]->IsStackedLevel();
  // The qualified name reads the base class's member, whatever TTreeLevel itself may declare under
  // that name.
  for (TTreeLevel* level : levels) source.AddEmptyNodes.push_back(level->TViewLevel::AddEmptyNodes);
  source.DepthLimit = depthLimit;
  // Without an original view the flag is false, and rows that are not full are exported too.
  source.ExportOnlyFullRows = render->OrigView && render->OrigView->Settings.ExportOnlyFullRows;
  source.Children = [&levels](int32_t level, int32_t node) {
    return ChildrenOf(*levels[static_cast<size_t>(level)], node);
  };
  // Holds levels and byId by reference. Both are complete by now and must not change while the
  // grid is built.
  source.Evaluate = [&](int32_t level, const TTreeExportLabel& label, int32_t node) {
    return levels[static_cast<size_t>(level)]->EvaluateLabelAtNode(*byId[static_cast<size_t>(label.Id)], node);
  };
  source.Caption = [&](int32_t levelIndex, const TTreeExportLabel& exported) {
    TTreeLevel& level = *levels[static_cast<size_t>(levelIndex)];
    const TOverlayLabel& label = *byId[static_cast<size_t>(exported.Id)];
    std::string caption = exported.Name;
    // Searches within the name instead of comparing it, because the suffix may have been added
    // above: "CategoryLevel2" still has to match.
    if (AsciiLower(caption).find("category") != std::string::npos && level.DivisionAttribute) {
      const std::string name = level.DivisionAttribute->DisplayName();
      caption = translate ? translate(name) : name;
    }
    // The caption is computed at node 0, so a level without nodes keeps the plain name.
    if (AsciiLower(caption) == "size" && level.LevelNodesCount > 0) {
      std::string error;
      caption = level.EvaluateNodeExpression(0, error, "sizemethod", true, nullptr);
    }
    // Comes last, so it also clears a caption that was set by the steps above.
    if (!level.DivisionAttribute && ExpressionUsesIdentifier(label.Expression.Text(), table, {"value"})) caption.clear();
    return caption;
  };
  const TTreeGrid grid = BuildTreeGrid(source);
  WriteTreeGrid(grid, book, sheet, row, [&](int32_t id) {
    // A negative id stands for a cell without a label and has to be handled before the id is used
    // as an index.
    if (id < 0) return TTreeCellLook{&display, ExportBlack, false};
    TOverlayLabel& label = *byId[static_cast<size_t>(id)];
    // The look only points at the settings. The label and the application both outlive the writing
    // of the grid.
    const TDisplaySettings* settings = label.FEffectiveValid ? &label.FEffectiveDisplaySettings : &display;
    // Goes by the label's own name, since the exported name may carry a level suffix.
    switch (RenderPositionOfName(label.Name)) {
      case rpHeader:
        return TTreeCellLook{settings, ExportBlack, true};
      case rpFooter:
        return TTreeCellLook{settings, ExportGrey, false};
      default:
        return TTreeCellLook{settings, ExportBlack, false};
    }
  });
  return book.Book().SaveToMemory();
}

}  // namespace DudizezAzevoz
