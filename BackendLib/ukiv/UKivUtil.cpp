#include "ukiv/UKivUtil.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "model/UKivContext.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/UKivTokens.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

namespace {

void NormalizeLine(std::string& line) {
  for (;;) {
    const size_t tabs = line.find_first_not_of('\t');
    if (tabs == std::string::npos) break;
    const size_t spacesEnd = line.find_first_not_of(' ', tabs);
    const size_t spaces = (spacesEnd == std::string::npos ? line.size() : spacesEnd) - tabs;
    if (spaces >= 4) {
      line.replace(tabs, 4, "\t");
    } else if (spaces >= 1 && spacesEnd != std::string::npos && line[spacesEnd] == '\t') {
      line.replace(tabs, spaces + 1, "\t");
    } else {
      break;
    }
  }
  const size_t end = line.find_last_not_of(" \t");
  line.resize(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string NormalizeExpressionWhitespace(std::string text) {
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') unified += text[i];
  }
  std::string result;
  result.reserve(unified.size());
  size_t start = 0;
  for (;;) {
    const size_t end = unified.find('\n', start);
    std::string line = unified.substr(start, end == std::string::npos ? std::string::npos : end - start);
    NormalizeLine(line);
    result += line;
    if (end == std::string::npos) break;
    result += '\n';
    start = end + 1;
  }
  while (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

namespace {

// A compiled expression of no text that only owns the token lists made under it; the tokenizer's
// complaints go to its own errors and are dropped with it.
class TTokenScratch {
 public:
  TTokenScratch(TMultiDataSet* dataSet, TTable* table)
      : FTables(table != nullptr ? std::vector<TTable*>{table} : std::vector<TTable*>{}),
        FKiv(TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), ""), {},
             &StandardFormatSettings, dataSet, &FTables, nullptr, {}, DefaultLoadSave()) {}

  // The tokens of text with blanks, tabs and line feeds kept; the list must not outlive the scratch.
  std::unique_ptr<TKivTokenList> Tokenize(const std::string& text) { return TokenizeExpression(text, &FKiv, true); }

 private:
  std::vector<TTable*> FTables;
  TKiv FKiv;
};

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool IsUserTextChar(char c) {
  return IsDigitChar(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '?' || c == '_' || c == '.';
}

// How many characters of an attribute marker's content are its lookup index and point: digits and
// "." in front of at least one more character, else none.
size_t LookupIndexLength(std::string_view content) {
  size_t digits = 0;
  while (digits < content.size() && IsDigitChar(content[digits])) ++digits;
  return digits > 0 && digits + 1 < content.size() && content[digits] == '.' ? digits + 1 : 0;
}

// A marked reference of kind A, B, T, D or S with the name written after it: ESC, letter, an
// optional lookup index, a body without ESC, ESC, the same letter and the characters of a name.
struct TMarkedReference {
  size_t Begin = 0;
  // Past the name.
  size_t End = 0;
  char Letter = 0;
  std::string_view Index;
  std::string_view Body;
  std::string_view UserText;
};

// The leftmost marked reference that starts at from or later.
std::optional<TMarkedReference> FindMarkedReference(std::string_view text, size_t from) {
  for (size_t at = text.find(KivEscape, from); at != std::string_view::npos; at = text.find(KivEscape, at + 1)) {
    if (at + 1 >= text.size() || std::string_view("ABTDS").find(text[at + 1]) == std::string_view::npos) continue;
    const char letter = text[at + 1];
    const size_t close = text.find(KivEscape, at + 2);
    if (close == std::string_view::npos) break;
    if (close == at + 2 || close + 1 >= text.size() || text[close + 1] != letter) continue;
    const std::string_view content = text.substr(at + 2, close - (at + 2));
    size_t end = close + 2;
    while (end < text.size() && IsUserTextChar(text[end])) ++end;
    const size_t index = LookupIndexLength(content);
    return TMarkedReference{
        at, end, letter, content.substr(0, index), content.substr(index), text.substr(close + 2, end - (close + 2))};
  }
  return std::nullopt;
}

// The text with the name after every marked reference replaced by "UserText".
std::string MaskUserTexts(std::string_view text) {
  std::string masked;
  size_t copied = 0;
  for (auto found = FindMarkedReference(text, 0); found; found = FindMarkedReference(text, found->End)) {
    masked.append(text.substr(copied, found->Begin - copied));
    masked += KivEscape;
    masked += found->Letter;
    masked.append(found->Index).append(found->Body);
    masked += KivEscape;
    masked += found->Letter;
    masked += "UserText";
    copied = found->End;
  }
  masked.append(text.substr(copied));
  return masked;
}

bool IsBlankToken(const TKivToken& token) {
  return token.Token == mtSpace || token.Token == mtTab || token.Token == mtLF || token.Token == mtComment;
}

// A string constant's text between its quotes (an unclosed one loses its last character all the same).
std::string StringContent(const std::string& text) {
  return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

TListUsedType UseOfMarker(char letter) {
  switch (letter) {
    case 'A':
      return ltAttribute;
    case 'B':
      return ltBaseref;
    case 'T':
      return ltTable;
    case 'D':
      return ltDashboard;
    default:
      return ltDashboardItem;
  }
}

// Hands one use to the context's callback, which may change the text it is given.
void ReportUse(TLoadSaveContext& context, const TUID& uid, std::string text, TListUsedType kind,
               const std::string& owner) {
  if (context.OnUse) context.OnUse(uid, text, kind, owner, &context);
}

bool NamesFunctionOfClass(const TKivToken& token, std::string_view className) {
  const int32_t index = KIVFunctionIndex(token.Text);
  return index >= 0 && KivFunctionAt(index).ClassName == className;
}

// The first argument of translate("...") and tr("...") is a text of the application.
void ListTranslatedStrings(const std::vector<const TKivToken*>& tokens, size_t i, TLoadSaveContext& context,
                           const std::string& owner) {
  if (i < 2 || tokens[i]->Token != mtStringConstant || tokens[i - 1]->Token != mtRoundBracketOpen) return;
  if (!NamesFunctionOfClass(*tokens[i - 2], "TKivFunc_Translate")) return;
  ReportUse(context, TUID(), StringContent(tokens[i]->Text), ltApplicationString, owner);
}

// The attribute's display name is a text of the application; an attribute that is not found or not
// resolved is skipped.
void ListDisplayNameOf(const TUID& uid, TLoadSaveContext& context, const std::string& owner) {
  TTableItem* item = context.DataSet->GetAttributeByUID(uid);
  TTableItem* resolved = item != nullptr ? item->ResolvedItem() : nullptr;
  if (resolved != nullptr) ReportUse(context, TUID(), resolved->DisplayName(), ltApplicationString, owner);
}

// displayname(uid(<attribute>)) shows the attribute's display name, and sizemethod that of the size
// attribute of the chart item being visited.
void ListControlNameStrings(const std::vector<const TKivToken*>& tokens, size_t i, TLoadSaveContext& context,
                            const std::string& owner) {
  if (context.DataSet == nullptr) return;
  if (i >= 2 && i + 2 < tokens.size() && NamesFunctionOfClass(*tokens[i - 2], "TKivFunc_DisplayName") &&
      tokens[i - 1]->Token == mtRoundBracketOpen && NamesFunctionOfClass(*tokens[i], "TKivFunc_UID") &&
      tokens[i + 1]->Token == mtRoundBracketOpen && tokens[i + 2]->Token == mtAttributeID) {
    const std::string_view content = tokens[i + 2]->Text;
    TUID uid;
    if (TUID::TryFromString(content.substr(LookupIndexLength(content)), uid)) ListDisplayNameOf(uid, context, owner);
  }
  if (!NamesFunctionOfClass(*tokens[i], "TKivFunc_SizeMethod")) return;
  const auto item = std::find_if(context.ObjectPath.rbegin(), context.ObjectPath.rend(),
                                 [](const auto& entry) { return entry.first == "dashel"; });
  if (item == context.ObjectPath.rend()) return;
  const TUID itemUID = TUID::FromString(item->second);
  IModelReader* reader = context.DataSet->ModelReader();
  if (itemUID.empty() || reader == nullptr) return;
  const TUID size = reader->KivContext().ChartSizeAttributeUID(itemUID);
  if (!size.empty()) ListDisplayNameOf(size, context, owner);
}

// The names in the text that stand for attributes, and the texts of the application that its calls
// show.
void ListNamesInExpression(const std::string& text, TLoadSaveContext& context, const std::string& owner) {
  TTokenScratch scratch(context.DataSet, context.CurrentTable);
  const std::unique_ptr<TKivTokenList> list = scratch.Tokenize(text);
  std::vector<TKivToken>& tokens = list->Tokens();
  // Texts that the expression itself gives a meaning: string constants and declared variables.
  std::set<std::string> skipped{"var"};
  const TKivToken* previous = nullptr;
  for (size_t i = 0; i < tokens.size(); ++i) {
    TKivToken& token = tokens[i];
    if (token.Token == mtStringConstant) skipped.insert(StringContent(token.Text));
    if (previous != nullptr && previous->Text == "var") skipped.insert(token.Text);
    const bool userText = i > 0 && tokens[i - 1].Token == mtAttributeID;
    if (token.Token == mtIdentifier && !userText && !skipped.contains(token.Text) &&
        token.Classify(nullptr).Kind == ttVar)
      ReportUse(context, TUID::BrokenReference(), token.Text, ltAttribute, owner);
    if (!IsBlankToken(token)) previous = &token;
  }
  std::vector<const TKivToken*> words;
  for (const TKivToken& token : tokens) {
    if (!IsBlankToken(token)) words.push_back(&token);
  }
  for (size_t i = 0; i < words.size(); ++i) {
    ListTranslatedStrings(words, i, context, owner);
    ListControlNameStrings(words, i, context, owner);
  }
}

}  // namespace

bool SameExceptUserTexts(std::string a, std::string b) {
  LU_ASSERT_MSG(a != b, "assuming normal comparison was already done");
  if (a.find(KivEscape) == std::string::npos || b.find(KivEscape) == std::string::npos) return false;
  return MaskUserTexts(a) == MaskUserTexts(b);
}

bool MergeExpressionTexts(int32_t mode, const std::string& a, const std::string& b, const std::string& c,
                          std::string& merged) {
  merged = b;
  if (mode >= 1) return a == b;
  TTokenScratch scratch(nullptr, nullptr);
  const std::unique_ptr<TKivTokenList> ours = scratch.Tokenize(b);
  const std::unique_ptr<TKivTokenList> theirs = scratch.Tokenize(c);
  if (ours->Count() != theirs->Count()) return false;
  std::string text;
  for (int32_t i = 0; i < ours->Count(); ++i) {
    const TKivToken& mine = (*ours)[i];
    const TKivToken& other = (*theirs)[i];
    if (mine.Token != other.Token || mine.TokenType != other.TokenType) return false;
    if (mine.Text == other.Text) {
      text += mine.StoredText();
      continue;
    }
    // Only the name written after an attribute reference may differ; b's stays.
    const bool userText = mine.Token == mtIdentifier && i > 0 && (*ours)[i - 1].Token == mtAttributeID;
    if (!userText) return false;
    text += mine.Text;
  }
  merged = std::move(text);
  return true;
}

const TKivFunctionEntry* FindFunctionEntry(std::string_view name) {
  const int32_t index = KIVFunctionIndex(name);
  return index < 0 ? nullptr : &KIVFunctions()[static_cast<size_t>(index)];
}

void ListExpressionUses(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName) {
  LU_ASSERT_REPORT(context.Kind == rtListUsed, "context.State == rtListUsed", __LINE__, "");
  const std::string& text = expression.Text();
  if (text.empty()) return;
  if (context.ListNamesInExpressions) ListNamesInExpression(text, context, memberName);
  for (auto found = FindMarkedReference(text, 0); found; found = FindMarkedReference(text, found->End)) {
    ReportUse(context, TUID::FromString(found->Body), std::string(found->UserText), UseOfMarker(found->Letter),
              memberName);
  }
}

void ListExpressionStrings(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName,
                           TTable* currentTable) {
  const std::string& text = expression.Text();
  ReportUse(context, TUID(), text, ltWholeExpression, memberName);
  TTokenScratch scratch(currentTable != nullptr ? currentTable->MultiDataSet : nullptr, currentTable);
  const std::unique_ptr<TKivTokenList> list = scratch.Tokenize(text);
  for (const TKivToken& token : list->Tokens()) {
    if (FindFunctionIndex(token.Text) >= 0) {
      ReportUse(context, TUID(), token.Text, ltFunction, memberName);
    } else if (token.Token == mtComment && !token.Text.empty()) {
      // Tokens that the tokenizer merged into a qualified name stay behind as empty comments.
      ReportUse(context, TUID(), token.Text, ltComment, memberName);
    } else if (token.Token == mtStringConstant && token.Text.size() > 2) {
      ReportUse(context, TUID(), StringContent(token.Text), ltStringLiteralInExpression, memberName);
    }
  }
}

bool ConvertOldExpressionText(TExpressionString& expression, const TLoadSave& toFrom) {
  TKiv scratch(TExpressionString(expression.Settings(), std::string()), TDashboardItemOrSettings(),
               &StandardFormatSettings, nullptr, nullptr, nullptr, TExprOptions{}, toFrom);
  std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(expression.Text(), &scratch, true);
  try {
    expression.SetText(tokens->ToStandardText(LegacyFormatSettings, TKivTokenList::TUnreadableNumber::Throw));
  } catch (const std::exception&) {
    // A number the old format cannot read: the text stays as it was loaded.
    return false;
  }
  return true;
}

std::string RewriteExpressionReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                        const std::vector<TTable*>& tables) {
  return FormatForDisplayKeepReferences(std::move(expression), dataSet, tables);
}

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsLayoutToken(int32_t code) { return code == mtSpace || code == mtTab || code == mtLF || code == mtComment; }

// Whether Selected(<item>) asks for the selector item: an item of the table (or of the global table,
// or one that was deleted) that is a selector control. Such calls change their function, not only
// their name, so the rename table marks them with "*selected".
bool CallsSelector(const TKivToken& reference, TTable* table, TMultiDataSet* dataSet) {
  const TUID uid = TUID::FromString(reference.Text);
  TTableItem* item = dataSet != nullptr ? dataSet->GetAttributeByUID(uid) : nullptr;
  if (item == nullptr) return false;
  const TTable* owner = item->Table();
  if (owner != table && uid != TUID::BrokenReference() && (owner == nullptr || !owner->IsGlobal())) return false;
  TTableItem* resolved = item->ResolvedItem();
  IModelReader* reader = dataSet->ModelReader();
  return resolved != nullptr && reader != nullptr &&
         reader->KivContext().ControlKind(*resolved) == TKivControlKind::Selector;
}

// One pass of a rename table over the tokens: an identifier found in lower case takes the table's
// text unless the expression assigned to that text before; everything else keeps its stored form.
std::string RenameTokens(const TKivTokenList& tokens, const std::unordered_map<std::string, std::string>& renames,
                         TTable* table, TMultiDataSet* dataSet, bool& renamed) {
  std::string text;
  std::vector<std::string> localNames;
  std::vector<TKivToken> list = tokens.Tokens();
  for (size_t i = 0; i < list.size(); ++i) {
    TKivToken& token = list[i];
    if (token.Token == mtAssign) {
      // The name assigned is the identifier before ":=", blanks and comments in between.
      for (size_t back = i; back-- > 0;) {
        if (IsLayoutToken(list[back].Token)) continue;
        if (list[back].Token == mtIdentifier) localNames.push_back(list[back].Text);
        break;
      }
    }
    if (token.Token == mtIdentifier) {
      std::string name = token.Text;
      const auto conditional = renames.find("*" + AsciiLower(name));
      if (conditional != renames.end() && table != nullptr && CompareText(name, "Selected") == 0 &&
          i + 3 < list.size() && list[i + 2].Token == mtAttributeID && CallsSelector(list[i + 2], table, dataSet)) {
        name = conditional->second;
        list[i + 2].TokenType = "A";
        renamed = true;
      }
      const auto found = renames.find(AsciiLower(name));
      if (found != renames.end() && std::none_of(localNames.begin(), localNames.end(), [&](const std::string& local) {
            return CompareText(local, found->second) == 0;
          })) {
        name = found->second;
        renamed = true;
      }
      if (name != token.Text) {
        text += name;
        continue;
      }
    }
    text += token.StoredText();
  }
  return text;
}

}  // namespace

bool RenameIdentifiers(TExpressionString& expression, TTable* table, const TLoadSave& toFrom,
                       const TKivRenameMap& renames) {
  if (expression.Text().empty()) return false;
  const std::vector<TTable*> tables = table != nullptr ? std::vector<TTable*>{table} : std::vector<TTable*>{};
  TMultiDataSet* dataSet = table != nullptr ? table->MultiDataSet : nullptr;
  TKiv scratch(TExpressionString(expression.Settings(), std::string()), {}, &StandardFormatSettings, dataSet, &tables,
               nullptr, {}, toFrom);
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(expression.Text(), &scratch, true);
  bool renamed = false;
  std::string text = RenameTokens(*tokens, renames, table, dataSet, renamed);
  if (text == expression.Text()) return false;
  expression.SetText(std::move(text));
  return true;
}

bool TExpressionString::ApplyFunctionMapping(TTable* table, const TLoadSave& toFrom) {
  TLoadSaveContext* context = toFrom.Context();
  if (context == nullptr || context->FunctionMap.empty() || FText.empty()) return false;
  const TLoadSave& reading = context->DocumentLoadSave != nullptr ? *context->DocumentLoadSave : toFrom;
  const std::vector<TTable*> tables = table != nullptr ? std::vector<TTable*>{table} : std::vector<TTable*>{};
  TKiv scratch(TExpressionString(FSettings, std::string()), {}, &StandardFormatSettings, context->DataSet, &tables,
               nullptr, {}, reading);
  std::string text = FText;
  std::unique_ptr<TKivTokenList> tokens;
  for (const auto& renames : context->FunctionMap) {
    if (!tokens) {
      // The scratch complains about its own empty text when it is made.
      scratch.Errors.clear();
      tokens = TokenizeExpression(text, &scratch, true);
      // What the tokenizer cannot read is not rewritten: writing back the tokens it did read would cut
      // the rest of the text off. Compiling the expression reports its error.
      if (!scratch.Errors.empty()) return false;
    }
    bool renamed = false;
    std::string written = RenameTokens(*tokens, renames, table, context->DataSet, renamed);
    // The tokens stay valid for the next pass while nothing was replaced.
    if (renamed) tokens.reset();
    text = std::move(written);
  }
  if (text == FText) return false;
  FText = std::move(text);
  return true;
}

}  // namespace DudizezAzevoz
