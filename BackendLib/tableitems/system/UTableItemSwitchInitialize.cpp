// What a switch evaluates its expression with, the finding of its target in the expression's result and
// the empty attribute it stands for without one: the switch class is known to the framework and the
// engines, these need the expression language and the expression attribute.

#include "tableitems/UTableItemSwitch.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The ESC-framed reference form: ESC, 'A' or 'B', 32 hexadecimal digits, ESC and the same letter.
bool IsReferenceFrame(const std::string& text) {
  return text.size() >= 36 && (text[1] == 'A' || text[1] == 'B') && text[34] == KivEscape && text[35] == text[1];
}

}  // namespace

// Order of preference of the name form: a visible match in the own table by the plain name; when the
// own table has no match by the plain name at all, a match in any table, hidden or not; else a visible
// one by the table-qualified name.
TTableItem* TTableItemSwitch::FindTarget(const std::string& text) const {
  TTable* table = Table();
  if (text.empty() || table == nullptr) return nullptr;
  TTableItem* found = nullptr;
  if (text[0] == KivEscape) {
    if (!IsReferenceFrame(text)) return nullptr;
    found = AllowedItem(TUID::FromString(std::string_view(text).substr(2, 32)));
  } else {
    const auto visible = [table](int32_t index) {
      TTableItem* item = index >= 0 ? table->AttributeAt(index) : nullptr;
      return item != nullptr && item->Availability() != aaHidden ? item : nullptr;
    };
    found = visible(table->IndexOfAttributeName(afFull, text));
    const int32_t user = table->IndexOfAttributeName(afUser, text);
    if (user >= 0) {
      if (TTableItem* own = visible(user)) found = own;
    } else if (table->MultiDataSet != nullptr) {
      // Only an item the switch may stand for: one of another table that is not global would make a
      // switch computed without errors whose target then answers nothing (a failure reported as success).
      if (TTableItem* other = table->MultiDataSet->FindAttribute(afUser, text);
          other != nullptr && AllowedItem(other->UID()) == other)
        found = other;
    }
  }
  return found == this ? nullptr : found;
}

TAttributeExpression* TTableItemSwitch::CreateEmptySwitchAttribute(const TDependencyCallback& callback,
                                                                  int32_t valueIndex) {
  TTable* table = lu::assert_not_null(Table());
  auto attribute = std::make_unique<TAttributeExpression>(table);
  attribute->SetTable(table);
  attribute->SetDisplaySettings(DisplaySettings());
  attribute->SetName(EmptyAttributeName);
  attribute->FDisplayName = EmptyAttributeName;
  attribute->SetUID(TUID::TempId());
  attribute->SetExpression(valueIndex == EmptyValueIndex ? "NULL" : "Error");
  attribute->TempAttributeFor = taSwitchEmptyAttribute;
  attribute->FAvailability = aaPublic;
  TAttributeExpression* kept = table->AddCacheableTemporaryExpression(std::move(attribute));
  callback(kept->UID());
  return kept;
}

void TTableItemSwitch::InitializeImpl() {
  TTable* table = lu::assert_not_null(Table());
  const IModelSettings* contextSettings = table->ModelSettings();
  const TDependencyCallback callback = RegisterDependencyCallback();
  const std::vector<TTable*> tables{table};
  const TFormatSettings* format =
      contextSettings ? &contextSettings->ApplicationDisplaySettings().Format : &StandardFormatSettings;
  TKiv kiv(FExpressionString, TDashboardItemOrSettings(), format, table->MultiDataSet, &tables, nullptr,
           TExprOptions(), DefaultLoadSave());

  // Whatever ends the evaluation, the switch depends on what the expression read, so that a change
  // of one of them computes it again. A failing report does not replace an exception on its way.
  struct TReportDependencies {
    const TKiv& Kiv;
    const TDependencyCallback& Callback;
    int Uncaught = std::uncaught_exceptions();
    ~TReportDependencies() noexcept(false) {
      try {
        Kiv.ReportDependencies(Callback);
      } catch (const std::exception&) {
        if (std::uncaught_exceptions() == Uncaught) throw;
      }
    }
  } reportDependencies{kiv, callback};

  if (kiv.Errors.empty()) {
    kiv.DetermineTypes(nullptr);
    if (kiv.Errors.empty()) kiv.EvaluateForRecord(-1, false, &callback);
  }

  std::string message;
  TTableItem* target = nullptr;
  if (!kiv.Errors.empty()) {
    std::string text = JoinMessages(kiv.Errors);
    if (const size_t apostrophe = text.find('\''); apostrophe != std::string::npos) text.erase(apostrophe, 1);
    message = "'Errors in expression: " + text + "'";
  } else if (!kiv.FEvalOut || kiv.FEvalOut->Code == KivCodeNull) {
    FTargetName.clear();
    message = "NULL";
  } else {
    FTargetName = kiv.FEvalOut->ToStandardText(*format);
    target = FindTarget(FTargetName);
    if (target == nullptr) {
      message = "'Attribute not found: " + FTargetName + "'";
      AddWarning(message);
    }
  }

  if (target == nullptr) {
    TAttributeExpression* empty = CreateEmptySwitchAttribute(callback, EmptyValueIndex);
    if (message != "NULL") throw InitializeError(message);
    target = empty;
  }

  TypedEditableOutput()->Target = target->UID();
  RegisterDependency(target->UID());
  target->EnsureInitialized();
  SetComputedDisplaySettings(target->ComputedDisplaySettings().OverrideWith(DisplaySettings()));
}

void TTableItemSwitch::OverrideInitialized(int32_t valueIndex) {
  LU_ASSERT_REPORT(Initializing(), "Initializing()", __LINE__, "");
  TAttributeExpression* empty = CreateEmptySwitchAttribute(RegisterDependencyCallback(), valueIndex);
  TypedEditableOutput()->Target = empty->UID();
  CheckOverrideInitialized();
}

}  // namespace DudizezAzevoz
