#pragma once

// Sorting a chart by a clicked header: the hidden actions header labels get, the header texts in the
// view settings, and the level sorts they become.

#include <array>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TOverlay;
class TOverlayLabel;
class TTableItem;
class TTree;
class TTreeLevel;
class TViewSettings;

// The two actions of one header expression: the first stores a new header descending ("False"), the
// second ascending ("True").
struct TSortActionPair {
  TTableItem* Descending = nullptr;
  TTableItem* Ascending = nullptr;
  TTableItem* operator[](int32_t k) const { return k == 0 ? Descending : Ascending; }
};

// Where the level tree gets the hidden sort actions from: the size-or-attribute, category-value and
// paired-label pairs, made once per application.
class ISortActions {
 public:
  virtual ~ISortActions() = default;
  virtual std::array<TSortActionPair, 3> SortActionPairs() = 0;
};

// Marks the label a sort header; it takes the action as its click action only when it has none yet
// (true then).
bool AttachSortAction(TOverlayLabel& label, const TTableItem& action);
// The level sorts by an expression in the direction opposite to the header's ascending flag.
void SetLevelSortExpression(TTreeLevel& level, const std::string& text);
// The selected header as its list of texts; empty for no header or a text that is no JSON array of
// strings.
std::vector<std::string> ParseSelectedHeader(const TViewSettings& settings);
// The value partner of a header label: the other label of its level named like the header without
// "header" (ignoring case); null without one.
TOverlayLabel* FindValueLabel(TOverlayLabel& header);
// ESC "O" UID ESC "O".
std::string OverlayReferenceText(const TOverlay& overlay);

}  // namespace DudizezAzevoz
