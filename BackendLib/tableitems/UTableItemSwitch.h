#pragma once

#include "model/UExpressionString.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemVirtual.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttributeExpression;
struct TDependencyCallback;

// An attribute that stands for another item of its table (or of a global table), named by a Kiv
// expression evaluated once per initialization: it shows that item's values, colours, sort order and
// formats, and an internal attribute of NULL values when the expression yields NULL.
class TTableItemSwitch : public TWithOutput<TTableItemSwitch, TTableItemVirtual> {
 public:
  // The name of the empty attribute a switch stands for when it has no target.
  static constexpr const char* EmptyAttributeName = "Empty_Switch_attribute";

  struct TOutput : TOutputBase {
    // The item the switch stands for; empty before the first initialization.
    TUID Target;
    // The UID in its text form.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  // What the expression last gave (a name or a reference text); empty after NULL. Kept in the cache.
  std::string FTargetName;
  TExpressionString FExpressionString{ExpressionSettings(), ""};

  explicit TTableItemSwitch(TTable* table = nullptr);

  // Scalar, text, all records, no HTML.
  static TExpressionStringSettings ExpressionSettings();

  // De-initializes ("set expression") even when the text is unchanged.
  void SetExpressionString(const std::string& text);

  // The item of the output's UID when it is in the switch's table or a global one (or is the broken
  // reference), after initializing the switch when it is neither initialized nor initializing; none
  // when the initialization failed without a target and when that item is gone.
  TTableItem* TargetItem() const override;
  // The item a text names: the ESC-framed reference form, else a name (see FindTarget in the source).
  // Never the switch itself; none when nothing it may stand for answers. It, the initialization and the
  // empty attribute need the expression language and are defined with the items that do
  // (tableitems/system/UTableItemSwitchInitialize.cpp).
  TTableItem* FindTarget(const std::string& text) const;

  // The base hash followed by the target's output hash: a changed target output changes the switch's.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // A cache written before a function the expression names changed its behaviour is refused.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  // The empty switch attribute with "NULL" for -2, "Error" for any other value index.
  void OverrideInitialized(int32_t valueIndex) override;
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  int32_t ValueIndexOfRecord(int32_t record) const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options) override;
  const TPaletteSettings* Palette() const override;
  TTableItemAction* AsAction() override;
  TTableItemMetric* AsMetric() override;
  TAttributeAggregate* AsAggregate() override;
  double NumericValueOfRecord(int32_t record) const override;
  // Another class is the assertion "Please use same descendant class for procedure assign.".
  void Assign(const TTableItem& source, bool copyUID) override;
  // The item's keys, then "ExpressionString".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The switch itself unless boResolveSwitchAttributes is set, and while it stands for the empty
  // attribute under boDoNotResolveInTempAttributes; else what its target resolves to.
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;

 protected:
  void InitializeImpl() override;

 private:
  // The table's cacheable "Empty_Switch_attribute" with the expression "NULL" (value index -2) or
  // "Error"; its UID goes to the callback.
  TAttributeExpression* CreateEmptySwitchAttribute(const TDependencyCallback& callback, int32_t valueIndex);
  // The item of the UID if the switch may stand for it.
  TTableItem* AllowedItem(const TUID& uid) const;
  // Whether the target is the empty switch attribute. Its UID is derived from its settings once the
  // table keeps it, so it is told by its temporary use.
  bool TargetIsEmptyAttribute() const;
  // The record of the target that stands for a record of the switch's table: the one record of a
  // global target (its table has no other), else the same record.
  int32_t TargetRecord(const TTableItem& target, int32_t record) const;
};

}  // namespace DudizezAzevoz
