// The expression members of TLoadSave.

#include "data/UTableJoin.h"
#include "model/UExpressionString.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivUtil.h"

#include <string_view>

namespace DudizezAzevoz {

std::vector<TTable*> TLoadSaveContext::CurrentTables() const {
  // Inside a join expression, names are looked up in the join's source tables. Without a join the
  // list has exactly one entry, CurrentTable as it stands, null included.
  if (CurrentJoin) return CurrentJoin->SourceTables();
  return {CurrentTable};
}

namespace {

// The two switches are independent: OnlyMapBaseRefs turns off the letters A, T, D and S, while B
// depends on MapBaseRefs alone. References with other letters are copied unchanged.
bool IsMappedLetter(char letter, const TLoadSaveContext& context) {
  switch (letter) {
    case 'A':
    case 'T':
    case 'D':
    case 'S':
      return !context.OnlyMapBaseRefs;
    case 'B':
      return context.MapBaseRefs;
    default:
      return false;
  }
}

// Replaces the UIDs of the marked references in one pass over the text, so that
// a mapping {A: B, B: C} moves A to B (not on to C) and a swap {A: B, B: A} swaps.
// An attribute reference may carry a lookup index before its UID ("2." + UID).
std::string RemapReferences(const std::string& text, const TLoadSaveContext& context) {
  if (context.UIDMap.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != KivEscape || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char letter = text[i + 1];
    const std::string closing{KivEscape, letter};
    // The closing marker is the same pair as the opening one, so the search has to begin behind
    // the opening pair.
    const size_t close = text.find(closing, i + 2);
    if (close == std::string::npos) {
      // Without a closing marker only the escape character is copied. Scanning goes on at the
      // letter, so complete references later in the text are still found.
      out += text[i++];
      continue;
    }
    std::string content = text.substr(i + 2, close - (i + 2));
    if (IsMappedLetter(letter, context)) {
      // Only the text behind the last dot is tried as a UID. For "2." + UID, start is 2, and the
      // prefix "2." is put back in front of the mapped UID.
      const size_t dot = letter == 'A' ? content.rfind('.') : std::string::npos;
      const size_t start = dot == std::string::npos ? 0 : dot + 1;
      // A text that is no UID (a name of an old expression, a broken text) has nothing to map.
      TUID uid;
      if (TUID::TryFromString(std::string_view(content).substr(start), uid)) {
        const auto it = context.UIDMap.find(uid);
        if (it != context.UIDMap.end()) content = content.substr(0, start) + it->second.ToString();
      }
    }
    out += text.substr(i, 2);
    out += content;
    out += closing;
    // Jumps over the closing marker too, which would otherwise be taken for the opening of another
    // reference.
    i = close + 2;
  }
  return out;
}

// The pointers are borrowed; the data set keeps ownership of its tables. Without a data set the
// list is empty.
std::vector<TTable*> AllTables(const TMultiDataSet* dataSet) {
  std::vector<TTable*> tables;
  if (!dataSet) return tables;
  for (const auto& table : dataSet->Tables) tables.push_back(table.get());
  return tables;
}

}  // namespace

// Touches the node only in state rtNone. The other states work on the expression in memory and
// return before the document part.
void TLoadSave::tofromExpression(const TBXMLNodePtr& node, TExpressionString& expression,
                                 const std::string& name) const {
  TLoadSaveContext* context = FContext;
  const TRenameState state = State();
  // Rename passes skip empty expressions, except when OnExpression is set, because the callback in
  // rtListUsed is to get those as well. That is why some cases below test for an empty text again.
  if (expression.Text().empty() && context && state != rtNone && !context->OnExpression) return;
  switch (state) {
    case rtListUsed:
      ListExpressionUses(expression, *context, name);
      if (context->ListSettings) ListSetting(expression.Text(), name);
      if (context->ListUsedStrings) ListExpressionStrings(expression, *context, name, context->CurrentTable);
      if (context->OnExpression) context->OnExpression(expression, name, context);
      return;
    case rtApplyUIDMapping:
      expression.SetText(RemapReferences(expression.Text(), *context));
      return;
    case rtConvertFromOldNames:
      if (!expression.Text().empty()) {
        expression.SetText(
            FormatForInternal(expression.Text(), context->DataSet, AllTables(context->DataSet), 4, *this, nullptr));
      }
      return;
    case rtApplyFunctionMapping:
      expression.ApplyFunctionMapping(context->CurrentTable, *this);
      return;
    case rtFixAttributeNames:
      if (!expression.Text().empty()) {
        expression.SetText(RewriteExpressionReferences(expression, context->DataSet, context->CurrentTables()));
      }
      return;
    case rtApplyOldNameMapping:
    case rtProcessColors:
      return;
    case rtNone:
      break;
  }
  node->FMergeType = mtMergeAsExpression;
  if (isJson()) {
    // The settings belong to the owner; what is read is not applied.
    TExpressionStringSettings settings = expression.Settings();
    settings.tofromXML(*this, node->GetOrAddChild("Settings"));
    tofromTreeText(node->GetOrAddChild("Text"), expression.Text());
    return;
  }
  // In XML the expression's text is the value of the node itself, where JSON uses a "Text" child.
  tofromTreeText(node, expression.Text());
  if (isLoading()) {
    if (excludesMajor(MajorExpressionSyntax) && !expression.Text().empty()) {
      // Converts a copy, so that the text as read stays in place when the conversion reports
      // failure.
      TExpressionString converted = expression;
      if (ConvertOldExpressionText(converted, *this)) expression = converted;
    }
    // Comes after the syntax conversion, so that converted text is normalized as well.
    if (excludesMinor(MinorNormalizedExpressionText)) {
      expression.SetText(NormalizeExpressionWhitespace(expression.Text()));
    }
  }
}

void TLoadSave::tofromExpressionString(const TBXMLNodePtr& node, TExpressionString& expression, const std::string& name,
                                       const std::string& def) const {
  TBXMLNodePtr child;
  if (isSaving()) {
    child = node->AddChild(name, lutKeyValueList, mtDefault);
  } else {
    child = node->FindChild(name);
    // A missing node gives the default text as it is: the conversions for old documents in
    // tofromExpression do not run on it.
    if (!child) {
      expression.SetText(def);
      return;
    }
  }
  // JSON gets an additional readable text in a sibling node, "Filter_Display" beside "Filter". It
  // is only written here, and it needs the data set to turn references into names. An empty
  // expression gets an empty display text.
  if ((FMode == lseSaveJson || FMode == lseSaveFrontEndJson) && FContext && FContext->DataSet) {
    std::string display;
    if (!expression.IsEmpty())
      display = FormatForDisplay(expression, FContext->DataSet, FContext->CurrentTables(), nullptr);
    tofromTreeText(node->AddChild(name + "_Display"), display);
  }
  tofromExpression(child, expression, name);
}

}  // namespace DudizezAzevoz
