#include "controls/UTableItemControl.h"

#include "controls/UUserFilterSettings.h"
#include "model/UDependencyCallback.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

TUserFilterSettings TTableItemControl::GetUserFilterSettings() const {
  TUserFilterSettings settings(AttributeName, FUserFilterKind);
  settings.ControlTypeName = TypeName();
  settings.FilterExpression = FilterExpression;
  return settings;
}

std::vector<std::string> TTableItemControl::GetSelectedValueTexts(const TFormatSettings& settings,
                                                                  const TDependencyCallback& callback) const {
  std::vector<std::string> texts;
  const TTableItem* attribute = FindFilterAttribute();
  if (attribute == nullptr || !HasActiveSelection()) return texts;
  callback(attribute->UID());
  const int32_t count = attribute->UniqueValueCount();
  for (TValueIndex v = 0; v < count; ++v) {
    if (IsValueIndexSelected(v)) texts.push_back(attribute->ValueToString(v, settings));
  }
  return texts;
}

void TTableItemControl::setFilterExpression(const std::string& text) {
  if (FilterExpression.Text() == text) return;
  FilterExpression.SetText(text);
  DeInitialize("setFilterExpression");
}

uint64_t TTableItemControl::NewSelectionGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

TTable* RefuseControlFromDocument(const char* className) {
  throw TableItemLoadError("The table item class " + std::string(className) + " is not available.");
}

TTableItem* GetOptionalDependency(TTableItem& reader, const TUID& uid, TLookupOption kind) {
  if (uid.empty()) return nullptr;
  TTableItem* item = reader.GetDependencyItem(uid, kind);
  if (item == nullptr) throw std::runtime_error("optional dependency not found");
  return item;
}

}  // namespace DudizezAzevoz
