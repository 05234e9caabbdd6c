#include "ukiv/UKivTokensText.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "log/ULogging.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view StoredWithErrors = "\x1b" "Error";
constexpr std::array<std::string_view, 6> JoinWords = {"join", "left", "right", "inner", "full", "merge"};

std::string Marker(char kind) { return std::string{KivEscape, kind}; }

// True for a marked reference of kind with its UID in place (ESC kind, 32 digits, ESC kind, name);
// a join operand written by name carries the same token code without a marker.
bool IsMarkedReference(const std::string& text, char kind) {
  return text.size() > 35 && text[0] == KivEscape && text[1] == kind && text[34] == KivEscape && text[35] == kind;
}

bool IsSeparator(const TKivToken& token) {
  return token.Token == mtSpace || token.Token == mtTab || token.Token == mtLF || token.Token == mtComment;
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsReservedPart(std::string_view name) {
  if (name.empty()) return false;
  const std::string lower = LowerText(name);
  if (KIVFunctionIndex(lower) >= 0) return true;
  if (std::find(JoinWords.begin(), JoinWords.end(), lower) != JoinWords.end()) return true;
  for (const TKivTokenRow& row : TokenTable) {
    if (!row.Text.empty() && SameText(row.Text, lower)) return true;
  }
  for (const TKivConstant& constant : KIVConstants()) {
    if (constant.Name == lower) return true;
  }
  return false;
}

// Removes every attribute, table and dashboard marker, keeping the names after them: the fallback for
// a text whose tokens cannot be trusted. Item and alias markers stay.
std::string StripMarkers(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const bool opens = text[i] == KivEscape && i + 1 < text.size() && std::string_view("ABDT").find(text[i + 1]) !=
                                                                          std::string_view::npos;
    if (opens) {
      const size_t close = text.find(KivEscape, i + 2);
      if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == text[i + 1]) {
        i = close + 2;
        continue;
      }
    }
    result += text[i++];
  }
  return result;
}

TExpressionStringSettings ConversionSettings(uint32_t scopes) {
  return TExpressionStringSettings(eslBoth, ertAny, TKivAvailableScopesSet::FromBits(scopes), genNoHTML);
}

// The attribute that a name written in the text designates for the reference node, and its lookup path.
std::pair<TTableItem*, int32_t> AttributeNamed(TKivExpr_Var& reference, const std::string& name) {
  int32_t path = -1;
  TTableItem* item = reference.LookupAttribute(TUID::UserTextId(), name, mtIdentifier, path, false);
  return {item, path};
}

std::string FatalAttributeText(std::string_view reason, const TTableItem& attribute) {
  const std::string table = attribute.Table() != nullptr ? attribute.Table()->Name() : std::string();
  return "FatalError('" + std::string(reason) + table + "." + attribute.ListName() + "')";
}

// The name under which the reference's by-name lookup finds attribute through the reference's own
// lookup path; empty when no candidate is accepted.
std::string AcceptedName(TKiv& kiv, TKivExpr_Var& reference, TTableItem& attribute) {
  const auto accepted = [&](const std::string& candidate) {
    return AttributeNamed(reference, candidate) == std::make_pair(&attribute, reference.FPathIndex);
  };
  TTable* table = attribute.Table();
  const bool global = table != nullptr && table->IsGlobal();
  if (reference.FPathIndex != -1 && !global) {
    std::string qualified = attribute.Name();
    if (reference.FPathIndex < kiv.FLookupInfo.size())
      qualified = kiv.FLookupInfo.Entry(reference.FPathIndex).PathPrefix() + qualified;
    return accepted(qualified) ? qualified : std::string();
  }
  if (accepted(attribute.ListName())) return attribute.ListName();
  if ((reference.FAttributeArgument || global) && table != nullptr) {
    const std::string qualified = table->Name() + "." + attribute.ListName();
    if (accepted(qualified)) return qualified;
  }
  return {};
}

// Brings the name token after an attribute marker up to date. Returns text that goes in front of the
// name (the deleted-attribute call), usually empty.
std::string UpdateAttributeName(TKiv& kiv, TKivExpr_Var& reference, const TKivToken& marker, TKivToken& name) {
  int32_t uidPath = -1;
  TTableItem* attribute =
      reference.LookupAttribute(reference.FRefUID, reference.FRefName, mtAttributeID, uidPath, false);
  if (attribute == nullptr) {
    // The conversion's notes are lines of the standard error stream, not of the log.
    std::cerr << "warning: Attribute not found: " << marker.Text << std::endl;
    return {};
  }
  if (attribute->UID() == TUID::BrokenReference()) {
    name.Token = mtIdentifier;
    name.Text.clear();
    return "fatalerror('Attribute was deleted')";
  }
  if (reference.ScopeKind == jdPersistent) {
    const TKivFixedRecords* fixed = kiv.FFixedRecords;
    if (fixed != nullptr && !fixed->empty() && fixed->front().Table != attribute->Table()) {
      name.Text = FatalAttributeText("Attribute_in_wrong_persistent_table:", *attribute);
      std::cerr << "warning: Attribute in the wrong persisettnt table: " << marker.Text << std::endl;
    } else {
      name.Text = attribute->ListName();
    }
  } else if (AttributeNamed(reference, name.Text) != std::make_pair(attribute, reference.FPathIndex)) {
    std::string accepted = AcceptedName(kiv, reference, *attribute);
    if (accepted.empty()) {
      // One attribute that cannot be named must not cost the user the whole text. Thrown, it would:
      // every JSON save converts every expression member, so one damaged stored expression would fail
      // the whole save or the front end's reply (outside input failing a stored-file write).
      if (reference.FPathIndex != -1) Log("Warning: Failed to find valid identifier for attribute. " + marker.Text);
      std::cerr << "warning: Attribute not found: " << marker.Text << std::endl;
      accepted = FatalAttributeText("Attribute_not_found:", *attribute);
    }
    name.Text = std::move(accepted);
  }
  if (name.Token == mtIdentifier && IsReservedWord(name.Text)) name.Token = mtCurlyIdentifier;
  return {};
}

std::string DisplayTableName(const TKiv& kiv, const TUID& uid, const std::string& carried) {
  TTable* table = kiv.FDataSet != nullptr ? kiv.FDataSet->GetTableByUID(uid) : nullptr;
  if (table == nullptr || table == kiv.FDataSet->GetTableByName(carried)) return carried;
  return table->Name();
}

// A dashboard (kind 'D') shows the name it carries while that name still finds it (the text stays as
// written), else its current name; a dashboard item ('S') shows its current identifier, qualified while
// another item has it too. One that is gone shows a call that fails, so the text cannot run unnoticed.
// Without an application the carried name stands.
std::string DisplayNavigationName(const TKiv& kiv, const TKivToken& token, char kind, const TUID& uid,
                                  const std::string& carried) {
  const std::string what = kind == 'D' ? "Dashboard" : "Dashboard item";
  if (uid == TUID::BrokenReference()) return "fatalerror('" + what + " was deleted')";
  IModelReader* context = kiv.ModelReader();
  if (context == nullptr) return carried;
  const IKivContext& names = context->KivContext();
  std::optional<std::string> current;
  if (kind == 'D') {
    current = names.DashboardName(uid);
  } else if (std::string name = names.DashboardItemReferenceName(uid); !name.empty()) {
    current = std::move(name);
  }
  if (!current) {
    Log("Error: " + what + " not found: " + token.Text + ".");
    return "fatalerror('" + what + " was deleted, no mapping was applied')";
  }
  if (kind == 'D' && names.FindDashboardByName(carried) == uid) return carried;
  return *std::move(current);
}

std::string ConvertToDisplayText(TKivTokenList& tokens, const TExpressionString& expression, bool keepMarkers) {
  TKiv& kiv = *tokens.Owner();
  if (expression.IsEmpty() || (keepMarkers && !kiv.Errors.empty())) return expression.Text();
  if (!kiv.Errors.empty()) {
    Log("Error: Error in expression: reformat might have failed.");
    return StripMarkers(expression.Text());
  }
  kiv.Reset(1);
  std::string result;
  for (int32_t c = 0; c < tokens.Count(); ++c) {
    TKivToken& token = tokens[c];
    switch (token.Token) {
      case mtAttributeID: {
        const std::string letter = token.TokenType.empty() ? "A" : token.TokenType;
        if (keepMarkers) result += KivEscape + letter + token.Text + KivEscape + letter;
        auto* reference = dynamic_cast<TKivExpr_Var*>(token.Node);
        if (reference == nullptr) {
          std::cerr << "warning: Attribute not found: " << token.Text << std::endl;
          break;
        }
        // The name is the token the parser linked to the reference, blanks in between allowed; a stored
        // text without one is named here instead of asserting.
        int32_t at = c + 1;
        while (at < tokens.Count() && IsSeparator(tokens[at])) ++at;
        const bool named = at < tokens.Count() && tokens[at].Node == reference &&
                           (tokens[at].Token == mtIdentifier || tokens[at].Token == mtCurlyIdentifier);
        TKivToken unnamed;
        unnamed.Token = mtIdentifier;
        TKivToken& name = named ? tokens[at] : unnamed;
        result += UpdateAttributeName(kiv, *reference, token, name);
        if (!named) result += unnamed.StoredText();
        break;
      }
      case mtTableRef:
      case mtLeafTable:
        if (!IsMarkedReference(token.Text, 'T')) {
          result += token.Text;
        } else {
          auto [uid, name] = ParseReferenceToken('T', token.Text);
          if (keepMarkers) result += MakeReferenceText(uid, {}, 'T');
          result += DisplayTableName(kiv, uid, name);
        }
        break;
      case mtDashboardRef:
      case mtDashboardItemRef: {
        const char kind = token.Token == mtDashboardRef ? 'D' : 'S';
        if (!IsMarkedReference(token.Text, kind)) {
          result += token.Text;
          break;
        }
        auto [uid, name] = ParseReferenceToken(kind, token.Text);
        if (keepMarkers) result += MakeReferenceText(uid, {}, kind);
        result += DisplayNavigationName(kiv, token, kind, uid, name);
        break;
      }
      case mtAlias:
        if (!IsMarkedReference(token.Text, 'L')) {
          result += token.Text;
        } else if (keepMarkers) {
          result += token.Text;
        } else {
          result += token.Text.substr(36);
        }
        break;
      default:
        result += token.StoredText();
    }
  }
  return result;
}

// The marker of an attribute reference in the old form (its name between the markers): by UID now.
std::string UpgradedAttributeMarker(TKiv& kiv, TKivExpr_Var& reference) {
  const std::string& name = reference.FRefName;
  TTableItem* found = nullptr;
  int32_t path = -1;
  if (kiv.FLookupInfo.size() == 0) {
    // The attribute that the old text reads when it is compiled as it stands, so that the upgrade keeps
    // its meaning; a table-qualified name only the data set knows.
    found = reference.LookupAttribute(TUID::UnconvertedOldId(), name, mtAttributeID, path, false);
    path = -1;
    if (found == nullptr && kiv.FDataSet != nullptr) found = kiv.FDataSet->FindTableItemByName(name);
  } else {
    const TKivVirtualJoinTable* join = reference.NearestJoinTable();
    try {
      found = kiv.FLookupInfo.FindAttributeByName(join != nullptr ? join->LookupIndex : 0, name, path);
    } catch (const AmbiguityError&) {
      found = nullptr;
    }
    if (found == nullptr) {
      path = -1;
      if (kiv.FDataSet != nullptr) found = kiv.FDataSet->FindAttribute(afUser, name);
    }
  }
  std::string text = Marker('A');
  if (path != -1) text += std::to_string(path) + ".";
  if (found != nullptr) {
    text += found->UID().ToString();
  } else {
    Log("Warning: 6.1 convert: attr not found in expr: " + name + ".\n");
    text += TUID().ToString();
  }
  return text + Marker('A');
}

// The marker for a name that the parser resolved to an attribute; empty for any other identifier.
std::string AttributeMarkerOf(TKiv& kiv, TKivToken& token) {
  token.Classify(&kiv);
  auto* reference = dynamic_cast<TKivExpr_Var*>(token.Node);
  if (reference == nullptr || reference->FAttribute == nullptr) return {};
  const char letter = reference->FAttributeArgument || reference->ScopeKind == jdPersistent ? 'B' : 'A';
  std::string text = Marker(letter);
  if (reference->FPathIndex != -1) text += std::to_string(reference->FPathIndex) + ".";
  return text + reference->FAttribute->UID().ToString() + Marker(letter);
}

std::string ConvertToInternalText(TKivTokenList& tokens, uint32_t flags) {
  TKiv& kiv = *tokens.Owner();
  if ((flags & KivInternalDetermineTypes) != 0 && kiv.Errors.empty()) {
    kiv.DetermineTypes(nullptr);
  } else {
    kiv.Reset(1);
  }
  if (!kiv.Errors.empty() && (flags & KivInternalDespiteErrors) == 0) throw TExprErrorException(kiv.Errors);
  std::string result;
  for (int32_t c = 0; c < tokens.Count(); ++c) {
    TKivToken& token = tokens[c];
    switch (token.Token) {
      case mtAttributeID: {
        LU_ASSERT_REPORT(token.TokenType.size() == 1, "tokentype.size() == 1", __LINE__, "");
        auto* reference = dynamic_cast<TKivExpr_Var*>(token.Node);
        const bool old = token.Kind == ttVar && reference != nullptr && reference->FRefUID == TUID::UnconvertedOldId();
        result += old ? UpgradedAttributeMarker(kiv, *reference) : token.StoredText();
        // A marker at the very end compiles as a reference without its name; a load must not fail on it.
        if (c + 1 < tokens.Count()) result += tokens[++c].StoredText();
        break;
      }
      case mtTableRef:
      case mtLeafTable:
        if (TTable* table = kiv.FDataSet != nullptr ? kiv.FDataSet->GetTableByName(token.Text) : nullptr)
          result += MakeReferenceText(table->FUID, {}, 'T');
        result += token.Text;
        break;
      case mtDashboardRef:
      case mtDashboardItemRef: {
        // A dashboard or item written by name gets the marker of its UID, so that renames keep it.
        const char kind = token.Token == mtDashboardRef ? 'D' : 'S';
        IModelReader* context = IsMarkedReference(token.Text, kind) ? nullptr : kiv.ModelReader();
        if (context != nullptr) {
          IKivContext& names = context->KivContext();
          const std::optional<TUID> uid =
              kind == 'D' ? names.FindDashboardByName(token.Text) : names.FindDashboardItemByName(token.Text);
          if (uid) result += MakeReferenceText(*uid, {}, kind);
        }
        result += token.StoredText();
        break;
      }
      case mtAlias:
        // A join operand's alias written by name gets its marker; the join reads the name after it.
        if (!IsMarkedReference(token.Text, 'L')) result += MakeReferenceText(TUID(), {}, 'L');
        result += token.Text;
        break;
      case mtIdentifier:
      case mtCurlyIdentifier:
        result += AttributeMarkerOf(kiv, token) + token.StoredText();
        break;
      case mtLF:
        result += '\n';
        break;
      default:
        result += token.StoredText();
    }
  }
  return result;
}

// The text of the tokens with every marker and brace in place; numbers as written.
std::string RebuiltText(const TKivTokenList& tokens) {
  std::string text;
  for (const TKivToken& token : tokens.Tokens()) text += token.StoredText();
  return text;
}

// A compiled expression that only owns the tokens of a rewrite.
std::unique_ptr<TKiv> TokenOwner(TMultiDataSet* dataSet, const std::vector<TTable*>& tables, TLoadSave toFrom) {
  return std::make_unique<TKiv>(TExpressionString(ConversionSettings(0), std::string()), TDashboardItemOrSettings(),
                                &StandardFormatSettings, dataSet, &tables, nullptr, TExprOptions{}, toFrom);
}

}  // namespace

std::string SubstituteRecords(const std::string& text, const std::string& replacement) {
  const std::unique_ptr<TKiv> owner = TokenOwner(nullptr, {}, DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, owner.get(), true);
  tokens->ReplaceIdentifier("records", replacement);
  tokens->ReplaceIdentifier("recordcount", "count(" + replacement + ")");
  return RebuiltText(*tokens);
}

TExpressionString ToCategoryCacheExpression(const TExpressionString& expression) {
  const std::vector<TTable*> none;
  TKiv kiv(expression, TDashboardItemOrSettings(), &StandardFormatSettings, nullptr, &none, nullptr, TExprOptions{},
           DefaultLoadSave());
  if (!kiv.Errors.empty())
    return TExpressionString(expression.Settings(), "fatalerror('unable to convert to category exression')");
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(expression.Text(), &kiv, true);
  tokens->PrefixCategoryScope();
  return TExpressionString(expression.Settings(),
                           "Categorycache(" + tokens->ToStandardText(StandardFormatSettings) + "\n)");
}

std::string FormatForDisplay(TExpressionString expression, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                             const std::vector<TKivFixedRecord>* fixedRecords) {
  const std::string& text = expression.Text();
  if (text.compare(0, StoredWithErrors.size(), StoredWithErrors) == 0) return text.substr(StoredWithErrors.size());
  TKiv kiv(TExpressionString(ConversionSettings(63), text), TDashboardItemOrSettings(), &StandardFormatSettings,
           dataSet, &tables, nullptr, TExprOptions{eoIncludeSeparators}, DefaultLoadSave());
  kiv.FFixedRecords = fixedRecords;
  return ConvertToDisplayText(*kiv.FTokens, expression, false);
}

std::string FormatForDisplayKeepReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                           const std::vector<TTable*>& tables) {
  if (expression.Text().compare(0, StoredWithErrors.size(), StoredWithErrors) == 0) return expression.Text();
  TKiv kiv(expression, TDashboardItemOrSettings(), &StandardFormatSettings, dataSet, &tables, nullptr,
           TExprOptions{eoIncludeSeparators}, DefaultLoadSave());
  return ConvertToDisplayText(*kiv.FTokens, expression, true);
}

std::string FormatForInternal(const std::string& text, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                              uint32_t flags, TLoadSave toFrom, const std::vector<TKivFixedRecord>* fixedRecords) {
  if (text.empty()) return {};
  TExprOptions options{eoIncludeSeparators, eoDoNotOptimizeInDetermineTypes};
  if ((flags & KivInternalUseFixedRecords) != 0) options.Include(eoUseFixedRecords);
  TKiv kiv(TExpressionString(ConversionSettings(319), text), TDashboardItemOrSettings(), &StandardFormatSettings,
           dataSet, &tables, nullptr, options, toFrom);
  kiv.FFixedRecords = fixedRecords;
  return ConvertToInternalText(*kiv.FTokens, flags);
}

std::string MakeReferenceText(const TUID& uid, const std::string& name, char kind) {
  return Marker(kind) + uid.ToString() + Marker(kind) + name;
}

std::string AttributeReferenceText(const TTableItem& item, bool withName, char kind) {
  if (!withName) return MakeReferenceText(item.UID(), {}, kind);
  // A name that reads as a function or keyword would be parsed as one after the marker: it goes
  // between braces, as names of such words do everywhere in the text.
  const std::string& name = item.Name();
  return MakeReferenceText(item.UID(), IsReservedWord(name) ? "{" + name + "}" : name, kind);
}

std::string TableReferenceText(const TTable& table) { return MakeReferenceText(table.FUID, table.Name(), 'T'); }

bool IsReservedWord(const std::string& name) {
  if (name.find('.') == std::string::npos) return IsReservedPart(name);
  size_t from = 0;
  for (;;) {
    const size_t dot = name.find('.', from);
    if (IsReservedPart(std::string_view(name).substr(from, dot == std::string::npos ? std::string::npos : dot - from)))
      return true;
    if (dot == std::string::npos) return false;
    from = dot + 1;
  }
}

}  // namespace DudizezAzevoz
