#include "ukiv/functions/UKivFuncSizes.h"

#include "UAssert.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "text/UTextKeys.h"
#include "ukiv/functions/UKivFuncNodeInfo.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The English text of a size-method key with its one placeholder filled; an unknown key is a
// broken invariant, since every key comes from UserSizeMethodText.
std::string SizeMethodText(const std::string& key, const std::string& attributeDisplayName = {}) {
  return TranslateBuiltInText(key, {{"attributeDisplayName", attributeDisplayName}});
}

// The size-method texts depend on the end user's language: the locale item becomes a dependency of
// the expression.
void RegisterLocale(TKivExpression& node) {
  if (IModelSession* context = node.ModelSession()) context->LocaleItemUID(node.RegisterDependencyCallback());
}

// The tree owns its levels; a function typed at one of them computes on it through the tree.
TTreeLevel* OwnedLevel(const TTreeLevel& level) {
  if (level.Tree == nullptr) return nullptr;
  for (const std::unique_ptr<TTreeLevel>& owned : level.Tree->TreeLevels) {
    if (owned.get() == &level) return owned.get();
  }
  return nullptr;
}

// Computes the level's user sizes unless it has them, under its lock so that concurrent expressions
// compute them once. A level whose sizes are being computed by this thread (a size expression asking
// for its own level) is refused with TTreeLevel::UserSizeReentryError.
void EnsureUserSizes(const TTreeLevel& level) {
  TTreeLevel* owned = OwnedLevel(level);
  if (owned == nullptr || owned->UserSizeCalculated) return;
  const TTreeLevel::TUserSizesLock lock(*owned);
  if (!owned->UserSizeCalculated) owned->UserSize(0);
}

bool IsUntypedSize(TAttributeDataType type) {
  return type == adtString || type == adtDeprecated0 || type == adtDeprecated1 || type == adtSpecialValue ||
         type == adtUnknown;
}

}  // namespace

void TKivFunc_Size::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  const int32_t allowed = FOwner != nullptr ? FOwner->FAllowedScopes : 0;
  if ((KivScopeBit(ssSize) & ~allowed) != 0) {
    // The holder is made after the message, so that it holds a plain 0.
    AddError(efScopeError, "Use of \"size\" function not allowed here.");
    SetResult(CreateVar(varInt));
    return;
  }
  if (level == nullptr || level->ViewSettings == nullptr) {
    SetResult(CreateVar(varDouble));
    AddError(efScopeError, "No scope available.");
    return;
  }
  SetResultLevel(level);
  try {
    EnsureUserSizes(*level);
  } catch (const TTreeLevel::UserSizeReentryError& e) {
    SetResult(CreateVar(varDouble));
    AddError(efScopeError, e.what());
    return;
  }
  if (!MakeSizeResult(*level)) return;
  FResultContent = rcScalar;
  if (IsUntypedSize(FEvalOut->DataType)) AddError(efScopeError, "Size attribute not correctly typed.");
}

bool TKivFunc_Size::MakeSizeResult(const TTreeLevel& level) {
  const TViewSettings& settings = *level.ViewSettings;
  const TUserSizeMethod method = settings.UserSizeMethod;
  const TTableItem* attribute = settings.UserSizeAttributeItem;
  if (method == usersizeCustom) {
    TKiv* expression = level.UserSizeExpressionObj.get();
    if (expression == nullptr) {
      SetResult(CreateVar(varDouble));
      return true;
    }
    expression->DetermineTypes(&level);
    SetResult(expression->FEvalOut ? CloneVar(*expression->FEvalOut) : CreateVar(varDouble));
    if (!expression->Errors.empty())
      AddError(efScopeError, "In size expression: " + JoinTexts(expression->Errors, "\r\n"));
    return true;
  }
  if (attribute == nullptr || method == usersizeCount) {
    SetResult(CreateVar(varInt));
    return true;
  }
  switch (attribute->DataType().ToInt()) {
    case adtString:
      SetResult(CreateVar(varDouble));
      AddError(efScopeError, "Size attribute is string.");
      return true;
    case adtInteger:
      if (method == usersizeDeprecatedMin || method == usersizeDeprecatedMax) {
        SetResult(CreateVar(varDouble));
        AddError(efConstructError, "Unknown user size.");
        return false;
      }
      SetResult(CreateVar(method == usersizeSum ? TKivVarType(varInt) : TKivVarType(varDouble)));
      return true;
    case adtDouble: SetResult(CreateVar(varDouble)); return true;
    case adtDateTime: SetResult(CreateVar(varDateTime)); return true;
    case adtDate: SetResult(CreateVar(varDate)); return true;
    // A sum of times of day is a length of time.
    case adtTime: SetResult(CreateVar(method == usersizeSum ? TKivVarType(varDuration) : TKivVarType(varTime))); return true;
    case adtDuration: SetResult(CreateVar(varDuration)); return true;
    case adtCurrency: SetResult(CreateVar(varCurrency)); return true;
    case adtPercentage: SetResult(CreateVar(varPercentage)); return true;
    case adtBoolean: SetResult(CreateVar(varBool)); return true;
    default:
      SetResult(CreateVar(varSpecialValue));
      AddError(efScopeError, "Size attribute not correctly typed.");
      return true;
  }
}

void TKivFunc_Size::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  double size = 1;
  if (node.TreeLevel != nullptr) {
    // A tree that recomputes its sizes after the expression was typed leaves them to be computed on
    // demand again.
    EnsureUserSizes(*node.TreeLevel);
    size = node.TreeLevel->CheckedUserSize(node.NodeIndex);
  }
  FEvalOut->Code = 0;
  switch (FEvalOut->Type.ToInt()) {
    case varInt:
    case varDouble:
    case varDateTime:
    case varDate:
    case varTime:
    case varDuration:
    case varCurrency:
    case varPercentage:
      FEvalOut->SetNumber(size, this);
      break;
    case varBool:
      FEvalOut->SetBoolean(size != 0, this);
      break;
    default:
      LU_ASSERT_MSG(false, "Attribute type should be handled in determine types");
  }
}

void TKivFunc_SizeMethod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  if (level == nullptr || level->ViewSettings == nullptr) {
    AddError(efConstructError, "Unknown ViewSettings.");
    return;
  }
  TUserSizeMethod method = level->ViewSettings->UserSizeMethod;
  const TTableItem* attribute = level->ViewSettings->UserSizeAttributeItem;
  // Summing without an attribute sums the record counts.
  if (method == usersizeSum && attribute == nullptr) method = usersizeCount;
  if (method == usersizeDeprecatedMin || method == usersizeDeprecatedMax) {
    AddError(efConstructError, "Unknown user size.");
    return;
  }
  RegisterLocale(*this);
  std::string text;
  if (method == usersizeCustom) {
    text = SizeMethodText(UserSizeMethodText(method, usmpfNone));
  } else {
    const std::string name = attribute != nullptr ? TranslatedDisplayName(*this, *attribute) : std::string();
    text = name.empty() ? SizeMethodText(UserSizeMethodText(method, usmpfRecords))
                        : SizeMethodText(UserSizeMethodText(method, usmpfAttribute), name);
  }
  FEvalOut->SetString(EscapeForOutput(std::move(text)), this);
}

void TKivFunc_AggregatedSizeMethod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  if (level == nullptr || level->ViewSettings == nullptr) {
    AddError(efConstructError, "Unknown scope.");
    return;
  }
  const TTreeLevel* lowest = level;
  while (lowest->Down != nullptr) lowest = lowest->Down;
  const TViewSettings& settings = lowest->ViewSettings != nullptr ? *lowest->ViewSettings : *level->ViewSettings;
  RegisterLocale(*this);
  FEvalOut->SetString(SizeMethodText(UserSizeMethodText(settings.UserSizeMethod, usmpfNone)), this);
}

}  // namespace DudizezAzevoz
