/*
 * Makes header labels of a tree clickable for sorting and turns the selected header into sort
 * expressions. BuildHeaderExpressions runs the steps in a fixed order: ScanHeader attaches actions
 * and finds a default, CheckSelectedHeader drops a stale selection, the default fills an empty
 * one, CollectHeaderOverlays lists the matching labels, and horizontal levels then get their
 * expressions. The steps share SortOverlayName in the view settings, which holds a plain text or a
 * JSON list whose first entry tells its kind.
 */
#include "views/UTreeSortHeaders.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "model/UTableItemKinds.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr char Esc = 27;

// Goes through QString so that letters beyond ASCII are lowered too, which a bytewise conversion
// of UTF-8 would miss.
std::string Lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool ContainsText(const std::string& text, const std::string& part) { return Lower(text).find(Lower(part)) != std::string::npos; }

bool IsTopPosition(TDivisionLabelPositionY y) {
  return y == lpyTop || y == lpyTopOfVisualization || y == lpyCenterOfTopMargin || y == lpyBottomOfTopMargin ||
         y == lpyTopOfTopMargin || y == lpyTopOfInner;
}

bool IsLeftPosition(TDivisionLabelPositionX x) {
  return x == lpxLeft || x == lpxLeftOfVisualization || x == lpxLeftOfLeftMargin || x == lpxCenterOfLeftMargin ||
         x == lpxRightOfLeftMargin || x == lpxLeftOfInner;
}

// Both placements of the label evaluated at the top level.
bool PlacedAtTop(TOverlayLabel& label, TTreeLevel& level, bool horizontalToo) {
  // Compared with the depth of the level passed in, so top means that level itself and not depth
  // 0. Direction 1 counts only with horizontalToo.
  if (label.GetDirectionSizeOffset(2, &level) != level.Depth) return false;
  return !horizontalToo || label.GetDirectionSizeOffset(1, &level) == level.Depth;
}

// The result type of the label's compiled expression at the level; none without one.
std::optional<TKivVarType> ExpressionType(TOverlayLabel* label, const TTreeLevel& level) {
  if (label == nullptr || label->ExpressionObj == nullptr) return std::nullopt;
  TKiv& compiled = *label->ExpressionObj;
  // The determined types hold for one level at a time, so they are worked out again if the last
  // run was for another level.
  if (!compiled.FTypesDetermined || compiled.TypeDeterminedLevel != &level) compiled.DetermineTypes(&level);
  if (!compiled.FRoot || !compiled.FRoot->FEvalOut) return std::nullopt;
  return compiled.FRoot->FEvalOut->Type;
}

bool Untyped(const std::optional<TKivVarType>& type) { return !type || *type == varNone; }

std::string JSONList(const std::vector<std::string>& texts) {
  TJSONArray array;
  for (const std::string& text : texts) array.Add(text);
  return array.GetJSON();
}

// A reference of the selected header that is no reference names nothing, so the header is emptied as
// a stale one is. The selected header is stored with the view and a designer's own sort step may write
// any list: thrown, the error would fail every later render of the view, which then offers no header
// to click that would replace it.
TUID ReferenceUID(const std::string& text, char kind) {
  try {
    return ParseUIDLiteral(text, kind, nullptr);
  } catch (const lu::exception&) {
    return TUID();
  }
}

bool SameItem(TTableItem* a, TTableItem* b) {
  // Null equals nothing, not even another null, so an attribute that cannot be found does not
  // match a level without a division attribute.
  if (a == nullptr || b == nullptr) return false;
  return a->ResolveForTable(17, nullptr) == b->ResolveForTable(17, nullptr);
}

std::string LevelAttributeReference(const TTreeLevel& level) {
  TTableItem* item = level.DivisionAttribute;
  if (item == nullptr) return MakeReferenceText(TUID(), "", 'A');
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  return AttributeReferenceText(resolved != nullptr ? *resolved : *item, false, 'A');
}

// The category as a literal that equals what categoryname gives in the level's sort expression: that
// expression writes HTML, so categoryname escapes its text, and an unescaped literal would never match
// a category holding a quote, an ampersand, angle brackets or a control character.
std::string CategoryLiteral(const TTreeLevel& level, const std::string& category) {
  const bool html = level.SortExpression.Settings().GenHTML == genHTML;
  // Escaping comes before quoting, so the quotes that delimit the literal are not escaped
  // themselves.
  return QuotedStr(html ? XMLEscape(category) : category);
}

}  // namespace

// Returns true only if this call attached the action. A label that already has one keeps it and is
// still marked as a sort header, but ScanHeader does not count it as found.
bool AttachSortAction(TOverlayLabel& label, const TTableItem& action) {
  label.IsSortHeader = true;
  if (!label.OnClickActionList.UID.empty()) return false;
  label.OnClickActionList.UID = action.UID();
  label.OnClickActionList.Name.clear();
  return true;
}

// Sets SortMethod too, which both loops of BuildHeaderExpressions test: while it stays
// soExpression, the level counts as having its own sort. Without view settings the direction is
// descending.
void SetLevelSortExpression(TTreeLevel& level, const std::string& text) {
  level.SortMethod = soExpression;
  const bool ascending = level.ViewSettings != nullptr && level.ViewSettings->SortOverlayDirIsAsc;
  level.SortDirection = ascending ? stAscending : stDescending;
  level.SortExpression.SetText(text);
}

// An empty list means no selection or a text that is not a JSON list. The forms used here are Size
// alone; OVL with an overlay reference; UID with an overlay and an attribute reference; and VAL
// with the attribute reference third and the category fourth. Callers must check the length before
// reading an entry.
std::vector<std::string> ParseSelectedHeader(const TViewSettings& settings) {
  if (settings.SortOverlayName.empty()) return {};
  try {
    return ParseJSONStringArray(settings.SortOverlayName);
  } catch (const JsonError&) {
    return {};
  }
}

std::string OverlayReferenceText(const TOverlay& overlay) {
  return std::string(1, Esc) + "O" + overlay.FUID.ToString() + std::string(1, Esc) + "O";
}

// Pairs a header with its value label by name within one level: "Net Header Sales" loses the word,
// the double space shrinks to one, and a label "Net Sales" matches. The header itself is skipped,
// since a name without the word would match itself.
TOverlayLabel* FindValueLabel(TOverlayLabel& header) {
  if (header.FLevel == nullptr) return nullptr;
  std::string name = Lower(header.Name);
  const size_t at = name.find("header");
  if (at != std::string::npos) name.erase(at, 6);
  name = Trim(name);
  for (size_t p; (p = name.find("  ")) != std::string::npos;) name.erase(p, 1);
  for (const auto& overlay : header.FLevel->Overlays) {
    auto* label = dynamic_cast<TOverlayLabel*>(overlay.get());
    if (label != nullptr && label != &header && SameText(label->Name, name)) return label;
  }
  return nullptr;
}

TOverlay* TTree::FindOverlayByUID(const TUID& uid) const {
  for (const auto& level : TreeLevels)
    if (TOverlay* overlay = level->FindOverlay(uid)) return overlay;
  return nullptr;
}

// Rebuilds the list from nothing. Labels without a click action are left out, so
// BuildHeaderExpressions calls this after ScanHeader has attached the actions.
void TTree::CollectHeaderOverlays() {
  FHeaderOverlays.clear();
  if (TreeLevels.empty() || TreeLevels.front()->ViewSettings == nullptr) return;
  // Kept beside the parsed list because the selection may also be a bare header name, attribute
  // reference or the word Size, none of which is a JSON list.
  const std::string t = TreeLevels.front()->ViewSettings->SortOverlayName;
  if (t.empty()) return;
  const std::vector<std::string> p = ParseSelectedHeader(*TreeLevels.front()->ViewSettings);
  for (const auto& level : TreeLevels) {
    const std::string r = LevelAttributeReference(*level);
    for (const auto& overlay : level->Overlays) {
      auto* h = dynamic_cast<TOverlayLabel*>(overlay.get());
      if (h == nullptr || !h->IsSortHeader || h->OnClickActionList.UID.empty()) continue;
      // Case matters here. A size header is kept from matching by the attribute of its level.
      const bool s = h->Name.find("Size") != std::string::npos;
      const bool byUID = p.size() >= 2 && (p[0] == "OVL" || p[0] == "UID") && ReferenceUID(p[1], 'O') == h->FUID;
      const bool byValue = p.size() == 4 && p[0] == "VAL" && p[2] == r && !s;
      const bool bySize = p.size() == 1 && p[0] == "Size" && s;
      const bool matches = t == h->Name || byUID || byValue || bySize || (t == r && !s) || (t == "Size" && s);
      if (matches) FHeaderOverlays.emplace_back(h, p.size() == 4 && p[0] == "VAL" ? p[3] : std::string());
    }
  }
}

namespace {

// What the scan of the header labels found: whether an action was attached, the default header and its
// direction, and the levels the headers bound.
struct THeaderScan {
  bool Found = false;
  std::string Default;
  bool DefaultAscending = true;
  // Depth of the first level below the root that has its own sort expression, or -1 while none has
  // been met.
  int32_t Boundary = -1;
  // The first depth that headers no longer sort, or -1 for no limit. It starts at Boundary and
  // moves down when a marked header is met further on.
  int32_t LastHeaderLevel = -1;
};

// Tries the kinds of header in order and stops at the first that fits, so the order of the
// branches matters: a top header paired with a value label, a header of a divided level that is
// not horizontal, the size header, a header paired by name, and last the header of the level's
// attribute.
void ScanHeader(TTree& tree, TTreeLevel& level, TOverlayLabel& h, TViewSettings& settings,
                const std::array<TSortActionPair, 3>& pairs, THeaderScan& scan) {
  const TSortActionPair& S = pairs[0];
  const TSortActionPair& V = pairs[1];
  const TSortActionPair& O = pairs[2];
  const auto attach = [&](TTableItem* action) {
    const bool attached = action != nullptr && AttachSortAction(h, *action);
    if (attached) scan.Found = true;
    return attached;
  };
  const bool top = IsTopPosition(h.PositionY);
  TOverlayLabel* partner = FindValueLabel(h);
  if (top && partner != nullptr && PlacedAtTop(h, level, true)) {
    attach(O[Untyped(ExpressionType(partner, level)) ? 0 : 1]);
    return;
  }
  if (level.DirectionMethod != dirmHorizontal && level.DivisionAttribute != nullptr) {
    if (level.DirectionMethod != dirmVertical || !(IsLeftPosition(h.PositionX) || h.IsSortHeader)) return;
    const bool qualifies = h.IsSortHeader || (ContainsText(h.Name, "Header") && partner != nullptr) ||
                           h.Expression.IsSameExpression(nullptr, "levelattributename");
    if (qualifies) attach(V[Untyped(ExpressionType(partner, level)) ? 0 : 1]);
    return;
  }
  if (!top && !h.IsSortHeader) return;
  if (SameText(h.Name, "Size Header")) {
    if (S.Ascending != nullptr && AttachSortAction(h, *S.Ascending)) {
      scan.Found = true;
      // Replaces a default found earlier, whereas an attribute header sets one only if there is
      // none, so the size header wins wherever it stands.
      scan.Default = JSONList({"Size"});
      scan.DefaultAscending = false;
      // Rewrites a selection stored as a plain name into the list form, the only one
      // BuildHeaderExpressions makes expressions from.
      if (settings.SortOverlayName == h.Name) settings.SortOverlayName = scan.Default;
    }
    return;
  }
  if (((h.IsSortHeader && h.OnClickActionList.UID.empty()) || ContainsText(h.Name, "header")) && partner != nullptr) {
    const std::optional<TKivVarType> type = ExpressionType(partner, level);
    // No type at all means nothing is attached, while varNone is a type and takes entry 0.
    if (!type) return;
    if (O[*type == varNone ? 0 : 1] != nullptr && AttachSortAction(h, *O[*type == varNone ? 0 : 1])) {
      scan.Found = true;
      if (settings.SortOverlayName == h.Name) {
        settings.SortOverlayName = JSONList({"OVL", OverlayReferenceText(h)});
        scan.DefaultAscending = *type == varNone;
      }
    }
    return;
  }
  if (!SameText(h.Name, "Header") && !h.Expression.IsSameExpression(nullptr, "levelattributename")) return;
  TTableItem* a = tree.ResolveAttribute(level.GetAttributeRef().UID);
  // Stays empty unless this header becomes the default. A selection by its plain name is then
  // cleared below, and BuildHeaderExpressions fills in the default if there is one.
  std::string built;
  // attach comes first in the condition below, so a header gets its action even if a default
  // exists or the attribute has no values.
  if (a != nullptr) {
    const bool text = a->DataType() == adtString;
    // A first click sorts names from A to Z and numbers from the largest down, as the default does: a
    // header over names carries the "True" action. The built-in suite holds that first click (the text
    // level of UTestAutoSort sorts c, d, e, ... first); the "False" action would sort it Z to A.
    if (attach(S[text ? 1 : 0]) && scan.Default.empty() && a->UniqueValueCount() > 0) {
      scan.Default = JSONList({"UID", OverlayReferenceText(h), AttributeReferenceText(*a, false, 'A')});
      scan.DefaultAscending = text;
      built = scan.Default;
    }
  }
  if (settings.SortOverlayName == h.Name) settings.SortOverlayName = built;
}

// Empties a selected header whose attribute, overlay or header role is gone.
void CheckSelectedHeader(TTree& tree, TViewSettings& settings) {
  const std::vector<std::string> p = ParseSelectedHeader(settings);
  if (p.size() >= 3 && (p[0] == "UID" || p[0] == "VAL")) {
    TTableItem* a = tree.ResolveAttribute(ReferenceUID(p[2], 'A'));
    TTreeLevel* divided = nullptr;
    // Keeps the first level divided by the attribute. If the attribute does not resolve, SameItem
    // fails for each level and the selection is cleared.
    for (const auto& level : tree.TreeLevels)
      if (divided == nullptr && SameItem(level->DivisionAttribute, a)) divided = level.get();
    if (divided == nullptr || (p[0] == "UID" && divided->FindOverlay(ReferenceUID(p[1], 'O')) == nullptr))
      settings.SortOverlayName.clear();
    return;
  }
  if (p.size() == 2 && p[0] == "OVL") {
    auto* label = dynamic_cast<TOverlayLabel*>(tree.FindOverlayByUID(ReferenceUID(p[1], 'O')));
    if (label == nullptr) {
      settings.SortOverlayName.clear();
      return;
    }
    auto* level = tree.FindLevelByUID(label->FLevel != nullptr ? label->FLevel->FUID : TUID());
    if (level != nullptr && level->DirectionMethod != dirmHorizontal && level->DivisionAttribute != nullptr &&
        (FindValueLabel(*label) == nullptr || !PlacedAtTop(*label, *level, true)))
      settings.SortOverlayName.clear();
  }
}

// Builds the sort text for level r from the value label paired with the header in q. An empty
// result means no sort: the header is gone or sits above r, or its partner is missing or has no
// type.
std::string PairedSortText(TTree& tree, TTreeLevel& r, const std::vector<std::string>& q, const std::string& m) {
  auto* h = dynamic_cast<TOverlayLabel*>(tree.FindOverlayByUID(ReferenceUID(q[1], 'O')));
  if (h == nullptr || h->FLevel == nullptr || h->FLevel->Depth < r.Depth) return "";
  TOverlayLabel* partner = FindValueLabel(*h);
  if (partner == nullptr) return "";
  const std::unique_ptr<TKiv> compiled = tree.CreateExpression(partner->Expression, true);
  std::optional<TKivVarType> type;
  if (compiled != nullptr) {
    compiled->DetermineTypes(&r);
    if (compiled->FRoot && compiled->FRoot->FEvalOut) type = compiled->FRoot->FEvalOut->Type;
  }
  const std::string text = partner->Expression.Text();
  if (compiled != nullptr && type && !partner->Expression.IsSameExpression(nullptr, "value")) return text;
  if (!type) return "";
  std::string scope;
  // One step per level between the two: a header at depth 3 and r at depth 1 give "c.c." before
  // the label's expression.
  for (int32_t k = h->FLevel->Depth - r.Depth; k > 0; --k) scope += "c.";
  const std::string typeName = *type == varBool || *type == varString ? KivVarTypeName(*type, true) : "";
  return "[" + m + "(" + scope + "(" + text + "\n)), " + typeName + "(internal_minrownumber())]";
}

}  // namespace

void TTree::BuildHeaderExpressions(TViewSettings* settings, ISortActions& actions) {
  if (settings == nullptr) return;
  const std::array<TSortActionPair, 3> pairs = actions.SortActionPairs();
  THeaderScan scan;
  for (const auto& owned : TreeLevels) {
    TTreeLevel& level = *owned;
    // A level with its own sort expression is not scanned and, unless it is the root, sets the
    // limit the first time. With the limit at depth 2, levels 0 and 1 can still be sorted by a
    // header; a marked sort header at depth 3 moves it to 4.
    if (level.SortMethod == soExpression && level.DirectionMethod != dirmVertical) {
      if (scan.Boundary == -1 && level.Up != nullptr) scan.Boundary = scan.LastHeaderLevel = level.Depth;
      continue;
    }
    for (const auto& overlay : level.Overlays) {
      auto* h = dynamic_cast<TOverlayLabel*>(overlay.get());
      if (h == nullptr || h->Visibility != vbAlways || h->ExportState == esExportOnly) continue;
      if (scan.Boundary != -1) {
        if (!h->IsSortHeader) continue;
        scan.LastHeaderLevel = level.Depth + 1;
      }
      const bool handled =
          (PlacedAtTop(*h, level, false) && level.DivideMethod != divMatrixSingleVar) || h->IsSortHeader;
      if (handled) ScanHeader(*this, level, *h, *settings, pairs, scan);
    }
  }
  // Must follow the scan, which may rewrite the selection, and precede the default, which fills
  // only an empty one.
  CheckSelectedHeader(*this, *settings);
  if (settings->SortOverlayName.empty() && !scan.Default.empty()) {
    settings->SortOverlayName = scan.Default;
    settings->SortOverlayDirIsAsc = scan.DefaultAscending;
  }
  CollectHeaderOverlays();
  const std::vector<std::string> q = ParseSelectedHeader(*settings);
  // A selection that is not a list gives an empty q, so it ends here with the sort expressions
  // untouched.
  if (settings->SortOverlayName.empty() || q.empty() || !scan.Found) return;
  const TTreeLevel* x = nullptr;
  if (!FHeaderOverlays.empty() && FHeaderOverlays.front().first->FLevel != nullptr)
    x = FindLevelByUID(FHeaderOverlays.front().first->FLevel->FUID);
  const std::string m = settings->SortOverlayDirIsAsc ? "listmin" : "listmax";
  for (const auto& owned : TreeLevels) {
    TTreeLevel& r = *owned;
    if ((scan.LastHeaderLevel != -1 && r.Depth >= scan.LastHeaderLevel) || r.SortMethod == soExpression ||
        r.DirectionMethod != dirmHorizontal)
      continue;
    // Cleared first, so a level that fits no branch below, or whose attribute or text is missing,
    // does not keep the expression of an earlier selection.
    r.SortExpression.SetText("");
    const bool headerAbove = x != nullptr && x->Depth < r.Depth;
    if (q.size() == 1 && q[0] == "Size") {
      SetLevelSortExpression(r, "size");
    } else if ((q.size() == 3 && q[0] == "UID") || (q.size() == 4 && q[0] == "VAL")) {
      TTableItem* a = FTable != nullptr ? FTable->FindAttributeByUID(ReferenceUID(q[2], 'A'), loSearchCurrentTableAndGlobals)
                                        : nullptr;
      if (a == nullptr) continue;
      const std::string ref = AttributeReferenceText(*a, true, 'A');
      // A metric can sort a level even below the header; the other attribute forms are skipped
      // when the header sits above the level.
      if (q[0] == "UID" && a->Category() == catMetric) {
        SetLevelSortExpression(r, "metric(" + ref + ")");
      } else if (!headerAbove) {
        // For the category East, the VAL form sums the sizes of the descendants whose categoryname
        // equals 'East'. The UID form takes the lowest or highest sorted index, as chosen by m.
        SetLevelSortExpression(
            r, q[0] == "UID"
                   ? "[" + m + " (descendants(" + ref + ").any(records).sortedindex(" + ref + ")), internal_minrownumber()]"
                   : "Sum((filter(descendants(" + ref + "), categoryname = " + CategoryLiteral(r, q[3]) + ")).size)");
      }
    } else if (q.size() == 2 && q[0] == "OVL") {
      const std::string text = PairedSortText(*this, r, q, m);
      if (!text.empty()) SetLevelSortExpression(r, text);
    }
  }
}

}  // namespace DudizezAzevoz
