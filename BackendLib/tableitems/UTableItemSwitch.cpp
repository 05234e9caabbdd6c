/*
 * Answers questions about values, palette and role by passing them to a target item, known by the
 * UID in the output. Each such call goes through TargetItem(), which initializes the switch if
 * needed and looks the UID up in the table again, so no pointer to the target is kept. The options
 * given to matching and resolving decide whether callers get the switch or its target.
 */
#include "tableitems/UTableItemSwitch.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

void TTableItemSwitch::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // The UID travels as text, so saving converts it before the stream call and loading after it.
  std::string text = ToFrom.isSaving() ? Target.ToString() : std::string();
  ToFrom.tofromBinaryString(stream, text);
  if (ToFrom.isLoading()) Target = TUID::FromString(text);
}

TTableItemSwitch::TTableItemSwitch(TTable* table) : TWithOutput(table) {}

TExpressionStringSettings TTableItemSwitch::ExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertString, TKivAvailableScopesSet{ssAllRecords}, genNoHTML);
}

void TTableItemSwitch::SetExpressionString(const std::string& text) {
  DeInitialize("set expression");
  // The caller may pass this expression's own Text(); the address test avoids setting the text
  // from a reference to itself.
  if (&text != &FExpressionString.Text()) FExpressionString.SetText(text);
}

TTableItem* TTableItemSwitch::AllowedItem(const TUID& uid) const {
  return Table() != nullptr ? Table()->FindAttributeByUID(uid, loSearchCurrentTableAndGlobals) : nullptr;
}

TTableItem* TTableItemSwitch::TargetItem() const {
  // A de-initialized switch computes itself first, as attributes do; a failed one answers its errors
  // (InitializeError) rather than the values of the empty attribute it was left with.
  const TOutput* output = const_cast<TTableItemSwitch*>(this)->TypedInitializedOutput();
  return output != nullptr ? AllowedItem(output->Target) : nullptr;
}

bool TTableItemSwitch::TargetIsEmptyAttribute() const {
  const TTableItem* target = TargetItem();
  return target != nullptr && target->TempAttributeFor == taSwitchEmptyAttribute;
}

luhash_t TTableItemSwitch::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TWithOutput::HashOutput(settingsHash);
  TTableItem* target = TargetItem();
  // A missing target adds an empty hash instead of being left out, so the list has two entries
  // either way.
  return HashList({base, target != nullptr ? target->OutputHash() : luhash_t()});
}

void TTableItemSwitch::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  // Runs before the base reads anything, so an outdated cache is checked before its output is
  // taken over.
  CheckFunctionBehaviorChanges(ToFrom, FExpressionString);
  TWithOutput::tofromAttrCache(ToFrom, stream);
  // The name follows the base's data in both directions; moving it would shift what is read from
  // existing caches.
  ToFrom.tofromBinaryString(*stream, FTargetName);
}

std::vector<TValueIndex> TTableItemSwitch::UniqueValueOfDataRecords() const {
  TTableItem* target = TargetItem();
  // Without a target each record gets the empty value, not the error value of a dummy item.
  // Without a table the list is empty.
  if (target == nullptr || Table() == nullptr) return std::vector<TValueIndex>(Table() ? Table()->DataCount() : 0,
                                                                               EmptyValueIndex);
  // The switch's table is passed because a global target has a record count of its own.
  return target->ValueIndexesForTable(*Table());
}

int32_t TTableItemSwitch::TargetRecord(const TTableItem& target, int32_t record) const {
  // Record 7 is read as record 7 of a target in the same table, but as record 0 of a target in a
  // global one.
  return target.Table() != Table() ? 0 : record;
}

int32_t TTableItemSwitch::ValueIndexOfRecord(int32_t record) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->ValueIndexOfRecord(TargetRecord(*target, record)) : EmptyValueIndex;
}

std::string TTableItemSwitch::ValueStringOfRecord(int32_t record) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->ValueStringOfRecord(TargetRecord(*target, record)) : std::string();
}

double TTableItemSwitch::NumericValueOfRecord(int32_t record) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->NumericValueOfRecord(TargetRecord(*target, record)) : 0.0;
}

TTableItem* TTableItemSwitch::MatchItemInTable(TTableItem* item, TBaseOptions options) {
  // TargetIsEmptyAttribute() may initialize the switch, so it is asked last and only when both
  // options are set.
  if ((options & boResolveSwitchAttributes) == 0 ||
      ((options & boDoNotResolveInTempAttributes) != 0 && TargetIsEmptyAttribute()))
    return TWithOutput::MatchItemInTable(item, options);
  TTableItem* target = TargetItem();
  // The options go along, so a target that is itself a switch is resolved in turn.
  return target != nullptr ? target->MatchItemInTable(item, options) : nullptr;
}

const TPaletteSettings* TTableItemSwitch::Palette() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->Palette() : nullptr;
}

TTableItemAction* TTableItemSwitch::AsAction() {
  // The role is that of the target, so it can change when the expression names another item.
  TTableItem* target = TargetItem();
  return target != nullptr ? target->AsAction() : nullptr;
}

TTableItemMetric* TTableItemSwitch::AsMetric() {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->AsMetric() : nullptr;
}

TAttributeAggregate* TTableItemSwitch::AsAggregate() {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->AsAggregate() : nullptr;
}

void TTableItemSwitch::Assign(const TTableItem& source, bool copyUID) {
  TWithOutput::Assign(source, copyUID);
  const auto* other = dynamic_cast<const TTableItemSwitch*>(&source);
  LU_ASSERT_MSG(other != nullptr, "Please use same descendant class for procedure assign.");
  // Only the expression is copied here; FTargetName is a result of evaluating it.
  FExpressionString = other->FExpressionString;
}

void TTableItemSwitch::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Loading overwrites the text, so the old one is kept for comparison. Reading the same
  // expression again then does not de-initialize the switch here.
  const std::string before = FExpressionString.Text();
  TWithOutput::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, FExpressionString, "ExpressionString", "");
  if (ToFrom.isLoading() && FExpressionString.Text() != before) DeInitialize("Change expression in toFromXml");
}

TTableItem* TTableItemSwitch::ResolveForTable(TBaseOptions options, const TTable* table) {
  if ((options & boResolveSwitchAttributes) == 0) return this;
  TTableItem* target = TargetItem();
  if ((options & boDoNotResolveInTempAttributes) != 0 && TargetIsEmptyAttribute()) return this;
  // Without a target the switch answers with itself, whereas MatchItemInTable() gives null in that
  // case.
  return target != nullptr ? target->ResolveForTable(options, table) : this;
}

}  // namespace DudizezAzevoz
