/*
 * Answers questions about the node, its level and the attributes in use, as numbers, texts or
 * attribute UIDs. NodeInfo and NodeInfoStr evaluate a property name for each node and choose the
 * answer by comparing the lower-cased text. The classes based on TKivFuncLevelAnswerBase depend on
 * the level alone, so their Answer writes the result during typing. DisplayName goes the other way
 * and turns a marked UID into the attribute's translated name. Attributes are looked up through
 * the data set of the owning expression, which may be absent, so the lookups handle null.
 */
#include "ukiv/functions/UKivFuncNodeInfo.h"

#include "UEnumTables.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"
#include "views/UViewSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Only A to Z change, independent of the locale; other bytes, including those of multi-byte
// characters, stay as they are.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TMultiDataSet* DataSetOf(const TKivExpression& node) {
  return node.FOwner != nullptr ? node.FOwner->FDataSet : nullptr;
}


// The internal name of the attribute with the UID in the application's data set.
std::string AttributeNameOf(const TKivExpression& node, const TUID& uid) {
  // A missing data set, an empty UID and a UID without an attribute all give the same text, so
  // callers can pass an empty UID when there is no level or no settings.
  TMultiDataSet* dataSet = DataSetOf(node);
  TTableItem* item = dataSet != nullptr && !uid.empty() ? dataSet->GetAttributeByUID(uid) : nullptr;
  return item != nullptr ? item->Name() : "unknown attribute";
}

std::string DisplayNameOf(const TTableItem* item) { return item != nullptr ? item->DisplayName() : std::string(); }

// The rectangle of a side name ("left", "top", "right", "bottom"); false for another name.
bool RectSide(const TFloatRect& rect, const std::string& side, double& value) {
  // The value is written only when the name is known, so a call with an empty rectangle can serve
  // as a test of the name.
  if (side == "left") {
    value = rect.Left;
  } else if (side == "top") {
    value = rect.Top;
  } else if (side == "right") {
    value = rect.Right;
  } else if (side == "bottom") {
    value = rect.Bottom;
  } else {
    return false;
  }
  return true;
}

// The node's own rectangle, which on a divMergeAllNodes level is its parent's children area; an
// empty rectangle where the level keeps none for the node.
TFloatRect SelfRect(TTreeMapNodeConst node) {
  const TTreeLevel& level = *node.TreeLevel;
  // The coverage test follows the rectangle in use: the parent's NInnerRect for merged nodes, the
  // node's own NRect otherwise. A merged level without a level above is treated like any other.
  if (level.DivideMethod == divMergeAllNodes && level.Up != nullptr) {
    const TTreeMapNodeConst parent = level.ParentNode(node.NodeIndex);
    if (IsNull(parent) || !Covers(level.Up->NInnerRect, parent.NodeIndex)) return {};
  } else if (!Covers(level.NRect, node.NodeIndex)) {
    return {};
  }
  return level.NodeRect(node.NodeIndex);
}

TFloatRect ChildrenRect(TTreeMapNodeConst node) {
  const TTreeLevel& level = *node.TreeLevel;
  return Covers(level.NInnerRect, node.NodeIndex) ? level.NInnerRect[static_cast<uint64_t>(node.NodeIndex)]
                                                  : TFloatRect{};
}

// The position among the siblings, counted from 0: with the parent's first child at 12, node 15
// gives 3. A node without a parent gives 0.
int32_t SiblingIndex(TTreeMapNodeConst node) {
  const TTreeMapNodeConst parent = node.TreeLevel->ParentNode(node.NodeIndex);
  if (IsNull(parent)) return 0;
  const TTreeLevel& up = *parent.TreeLevel;
  const int32_t first = Covers(up.NFirstChild, parent.NodeIndex) ? up.NFirstChild[static_cast<uint64_t>(parent.NodeIndex)] : 0;
  return node.NodeIndex - first;
}

// The property text of the argument, lower-cased; empty after an error.
bool PropertyOf(TKivFunction& function, TTreeMapNodeConst node, TKivEvalFWFlags flags, std::string& property) {
  // False tells the caller to stop and keep the result it has already prepared. This test also
  // guards the access to FParams[0] below.
  if (!function.ParamsTyped()) return false;
  TKivExpression& argument = *function.FParams[0];
  argument.EvaluateAt(node, flags);
  // Tested after the evaluation, because evaluating the argument can itself raise the error flag.
  if (function.FEvalFlags.Contains(efError)) return false;
  property = AsciiLower(argument.FEvalOut->AsString(&function));
  return true;
}

// The text of a marked attribute UID, or the reason why the text is none.
bool ParseAttributeUID(const std::string& text, TUID& uid, std::string& error) {
  if (text.empty()) {
    error = "Invalid UID: UID is empty";
    return false;
  }
  // The marked form has 36 characters: the escape and a type letter at 0 and 1, 32 digits at 2 to
  // 33, then the escape and the same letter at 34 and 35. The size is tested first, so the index
  // reads stay inside the text.
  if (text.size() > 35 && text[0] == KivEscape && text[34] == KivEscape && text[1] == text[35]) {
    // The marks are intact but the letter names another kind of object, which gets its own message
    // instead of "is not a UID".
    if (text[1] != 'A') {
      error = "Invalid UID: UID has the wrong type: '" + text + "'";
      return false;
    }
    // A damaged digit throws "invalid hex": the evaluation reports it as an internal exception.
    uid = TUID::FromString(std::string_view(text).substr(2, 32));
    return true;
  }
  error = "Invalid UID: '" + text + "' is not a UID";
  return false;
}

}  // namespace

// Through the core's translator with the application's
// locale item, which becomes a dependency of the expression. Without an application or a core the
// name as it is.
std::string TranslatedDisplayName(TKivExpression& node, const TTableItem& item) {
  const TMultiDataSet* dataSet = DataSetOf(node);
  IModelSession* context = dataSet != nullptr ? dataSet->ModelSession() : nullptr;
  // Returning here registers no dependency, since no translation was used.
  if (context == nullptr) return item.DisplayName();
  return context->TranslateForEndUser(item.DisplayName(), node.RegisterDependencyCallback());
}

void TKivFunc_NodeInfo::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut || FEvalOut->Type != varDouble) SetResult(CreateVar(varDouble));
  FResultContent = rcScalar;
}

void TKivFunc_NodeInfo::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // Cleared first, so that a failing argument leaves no value of an earlier node.
  FEvalOut->Clear();
  // Zero is the answer whenever the code below returns early or finds the property unknown.
  FEvalOut->SetDouble(0, this);
  FEvalOut->Code = 0;
  std::string property;
  if (!PropertyOf(*this, node, flags, property)) return;
  // These property names are still recognized, but answer with the error code and a warning
  // instead of the unknown-property error. A warning that is already set is kept, so repeated
  // evaluation does not replace it.
  const auto gone = [&](const char* name) {
    FEvalOut->Code = KivCodeError;
    if (!HasEvalWarning()) SetEvalWarning(std::string("'") + name + "' is no longer available here.");
  };
  double value = 0;
  // The side name is tested on an empty rectangle before the node is looked at. "self left" on the
  // null node therefore gives 0, while "self middle" fails the test, falls through the chain and
  // ends as an unknown property. The 5 is the length of "self " with its space.
  if (property.rfind("self ", 0) == 0 && RectSide({}, property.substr(5), value)) {
    if (!IsNull(node)) RectSide(SelfRect(node), property.substr(5), value);
    FEvalOut->SetDouble(value, this);
  } else if (property.rfind("children ", 0) == 0 && RectSide({}, property.substr(9), value)) {
    // The value is still 0 from the name test when the node is null; the 9 is the length of
    // "children " with its space.
    if (!IsNull(node)) RectSide(ChildrenRect(node), property.substr(9), value);
    FEvalOut->SetDouble(value, this);
  } else if (property == "index") {
    FEvalOut->SetDouble(IsNull(node) ? 0 : SiblingIndex(node), this);
  } else if (property == "size") {
    gone("size");
  } else if (property == "realize") {
    gone("realsize");
  } else if (property == "display size") {
    gone("display size");
  } else {
    // The error is attached to the argument, not to the function, since the argument supplied the
    // wrong name.
    FParams[0]->AddError(efAttributeUnknown, "Node property unknown: " + property + ".");
  }
}

void TKivFunc_NodeInfoStr::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut || FEvalOut->Type != varString) SetResult(CreateVar(varString));
  FResultContent = rcScalar;
}

void TKivFunc_NodeInfoStr::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // Cleared first, so that a failing argument leaves no value of an earlier node.
  FEvalOut->Clear();
  FEvalOut->Code = 0;
  std::string property;
  if (!PropertyOf(*this, node, flags, property)) return;
  // The null node has no level, and a level may have no settings; every branch below has to allow
  // for both being null.
  const TTreeLevel* level = node.TreeLevel;
  const TViewSettings* settings = level != nullptr ? level->ViewSettings : nullptr;
  std::string text;
  if (property == "levelattribute") {
    // Internal names are returned as they are, while the display name branches pass theirs through
    // EscapeForOutput.
    text = AttributeNameOf(*this, level != nullptr ? level->GetAttributeRef().UID : TUID());
  } else if (property == "colorattribute") {
    text = AttributeNameOf(*this, settings != nullptr ? settings->ColorAttribute.UID : TUID());
  } else if (property == "bgcolorattribute") {
    // The level's building field of the same name holds the resolved item; the reference is the setting's.
    text = AttributeNameOf(
        *this, level != nullptr ? static_cast<const TViewLevel&>(*level).BackgroundColorAttribute.UID : TUID());
  } else if (property == "levelattributedisplayname") {
    text = EscapeForOutput(DisplayNameOf(level != nullptr ? level->DivisionAttribute : nullptr));
  } else if (property == "colorattributedisplayname") {
    text = EscapeForOutput(DisplayNameOf(settings != nullptr ? settings->ColorAttributeItem : nullptr));
  } else if (property == "bgcolorattributedisplayname") {
    text = EscapeForOutput(DisplayNameOf(level != nullptr ? level->BackgroundColorAttribute : nullptr));
  } else if (property == "sizeattributedisplayname") {
    text = EscapeForOutput(DisplayNameOf(settings != nullptr ? settings->UserSizeAttributeItem : nullptr));
  } else if (property == "sizeattribute") {
    if (level == nullptr) {
      text = "unknown attribute";
    } else if (level->SizeMethod == smVariable) {
      text = AttributeNameOf(*this, settings != nullptr ? settings->UserSizeAttribute.UID : TUID());
    } else {
      text = SizeMethodTexts.Lookup(level->SizeMethod);
    }
  } else {
    // The return leaves the cleared result in place, so no text is stored for an unknown property.
    FParams[0]->AddError(efAttributeUnknown, "Node property string unknown: " + property + ".");
    return;
  }
  FEvalOut->SetStringMove(text, this);
}

void TKivFuncLevelAnswerBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                        bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  // Derived classes decide through NeedsTreeComplete() whether the finished tree is required; the
  // others keep the scopes the base allows.
  if (NeedsTreeComplete()) CheckScopesAllowed(KivScopeBit(ssTreeComplete));
}

void TKivFuncLevelAnswerBase::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The holder must exist before Answer runs, because Answer writes straight into it.
  SetResult(CreateVar(IsBooleanResult() ? varBool : varString));
  FResultContent = rcScalar;
  // Answer is reached only with a level, and also with view settings when NeedsSettings() is true.
  // An implementation that reads ViewSettings without a test depends on that.
  if (level == nullptr || (NeedsSettings() && level->ViewSettings == nullptr)) {
    NeedsTree();
    return;
  }
  Answer(*level);
}

void TKivFuncLevelAnswerBase::NeedsTree() {
  AddError(efConstructError, "Function " + FunctionName() + " needs a tree to work.");
}

void TKivFunc_LevelAttributeName::Answer(const TTreeLevel& level) {
  TTableItem* attribute = level.DivisionAttribute;
  if (attribute != nullptr) {
    // The attribute is resolved with and without the switch option. No target, or the same item
    // both times, means that no switch is in effect, and only binning has to be resolved.
    // Otherwise the switched target is first matched to an item through the attribute.
    TTableItem* target = attribute->ResolveForTable(boResolveSwitchAttributes, nullptr);
    if (target == nullptr || target == attribute->ResolveForTable(0, nullptr)) {
      attribute = attribute->ResolveForTable(boResolveBinning, nullptr);
    } else {
      attribute = attribute->MatchItemInTable(target, 0);
      // The match may find nothing; the name is then empty.
      if (attribute != nullptr) attribute = attribute->ResolveForTable(boResolveBinning, nullptr);
    }
  }
  std::string text = EscapeForOutput(attribute != nullptr ? TranslatedDisplayName(*this, *attribute) : std::string());
  FEvalOut->SetStringMove(text, this);
  FEvalOut->Code = 0;
}

void TKivFunc_LevelAttributeDataType::Answer(const TTreeLevel& level) {
  TTableItem* attribute = level.DivisionAttribute;
  // Kept for Evaluate, which has no level of its own to look at.
  FHasAttribute = attribute != nullptr;
  if (attribute == nullptr) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  // A switch attribute reports the type of the attribute it currently resolves to; if that gives
  // nothing, its own type is used.
  TTableItem* resolved = attribute->ResolveForTable(boResolveSwitchAttributes, nullptr);
  if (resolved == nullptr) resolved = attribute;
  // The name datatype gives a value of the attribute ("string", not the messages' "text"): the
  // built-in suite's tree invariants require the two to be equal.
  std::string text = KivVarTypeName(CreateVarForDataType(resolved->DataType())->Type, false);
  FEvalOut->SetStringMove(text, this);
  FEvalOut->Code = 0;
}

void TKivFunc_LevelAttributeDataType::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  // The text was already written by Answer during typing; for a level without an attribute the
  // null code is set again at each evaluation.
  if (!FHasAttribute) FEvalOut->Code = KivCodeNull;
}

// An item that does not stand for another attribute is returned unchanged. Otherwise the result is
// the attribute it stands for, or null when that one cannot be found or used from here, so callers
// must test it.
TTableItem* StoodForAttribute(TKivExpression& node, TTableItem& pairs) {
  TUID source;
  if (!pairs.StandsForAttribute(source)) return &pairs;
  node.RegisterDependencyCallback()(pairs.UID());
  TMultiDataSet* dataSet = pairs.Table() != nullptr ? pairs.Table()->MultiDataSet : nullptr;
  TTableItem* attribute = dataSet != nullptr && !source.empty() ? dataSet->GetAttributeByUID(source) : nullptr;
  if (attribute == nullptr) return nullptr;
  const TTable* table = attribute->Table();
  // The source must be in the same table or in a global one, or be the broken reference marker. An
  // item of table A that stands for an attribute of a non-global table B gives null.
  const bool readable = table == pairs.Table() || source == TUID::BrokenReference() ||
                        (table != nullptr && table->IsGlobal());
  return readable ? attribute : nullptr;
}

void TKivFunc_levelattributeuid::Answer(const TTreeLevel& level) {
  TTableItem* attribute = level.DivisionAttribute;
  if (attribute != nullptr) attribute = StoodForAttribute(*this, *attribute);
  // Stays at its default when no attribute remains; the marks are written around it all the same.
  TUID uid;
  if (attribute != nullptr) {
    constexpr TBaseOptions options = boResolveSwitchAttributes | boDoNotResolveInTempAttributes;
    TTableItem* resolved = attribute->ResolveForTable(options, nullptr);
    // A difference from the plain resolution means that a switch is in effect, so the item
    // matching the switched target supplies the UID. This match can also give null.
    if (resolved != attribute->ResolveForTable(0, nullptr)) attribute = attribute->MatchItemInTable(resolved, options);
    if (attribute != nullptr) uid = attribute->UID();
  }
  // Before escaping, the UID stands between the same escape and 'A' marks that ParseAttributeUID
  // looks for.
  std::string text = EscapeForOutput(std::string{KivEscape, 'A'} + uid.ToString() + std::string{KivEscape, 'A'});
  FEvalOut->SetStringMove(text, this);
  FEvalOut->Code = 0;
}

void TKivFunc_SortState::Answer(const TTreeLevel& level) {
  // ViewSettings is read without a test, so this class relies on the settings check made before
  // Answer is called.
  FEvalOut->SetString(level.ViewSettings->SortOverlayName, this);
  FEvalOut->Code = 0;
}

void TKivFunc_SortOrder::Answer(const TTreeLevel& level) {
  FEvalOut->SetBoolean(level.ViewSettings->SortOverlayDirIsAsc, this);
  FEvalOut->Code = 0;
}

void TKivFunc_DisplayName::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  CombineResultContents();
}

void TKivFunc_DisplayName::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // Returns before FParams[0] is touched when the parameters have no usable types.
  if (!ParamsTyped()) return;
  TKivExpression& argument = *FParams[0];
  argument.EvaluateAt(node, flags);
  FEvalOut->Clear();
  FEvalOut->Code = 0;
  // A failing argument has already reported its error, so the result stays cleared and no second
  // message about the UID is added.
  if (FEvalFlags.Contains(efError)) return;
  const std::string text = argument.FEvalOut->AsString(this);
  TUID uid;
  std::string error;
  if (!ParseAttributeUID(text, uid, error)) {
    AddError(efConstructError, error);
    // Reset so that a text that could not be parsed does not also get the "is not an existing UID"
    // message below.
    uid = TUID();
  }
  TMultiDataSet* dataSet = DataSetOf(*this);
  TTableItem* attribute = dataSet != nullptr && !uid.empty() ? dataSet->GetAttributeByUID(uid) : nullptr;
  // A variable gets this message whenever no attribute was found, whatever the reason. For other
  // arguments only a well-formed UID without an attribute is reported below, because a malformed
  // one has been reported above.
  if (dynamic_cast<const TKivExpr_Var*>(&argument) != nullptr && attribute == nullptr) {
    AddError(efError, FunctionName() + " accepts a UID of an attribute as input.");
  } else if (!uid.empty()) {
    if (attribute != nullptr) {
      std::string name = EscapeForOutput(TranslatedDisplayName(*this, *attribute));
      FEvalOut->SetStringMove(name, this);
    } else {
      AddError(efError, text + " is not an existing UID.");
    }
  }
  // Taken over only after the argument was evaluated without an error; the early returns leave the
  // content set during typing.
  FResultContent = argument.FResultContent;
}

}  // namespace DudizezAzevoz
