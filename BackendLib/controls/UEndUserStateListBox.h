#pragma once

#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemEndUserState.h"
#include "storage/arrays/ULUBitArray.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TFilterListBoxBase;

// What a list box selects: the value texts in the standard form of the filter attribute, in order,
// and a flag that no list box sets. Equal when the flags and the lists are equal element by element.
struct TListBoxState {
  bool Flag = false;
  std::vector<std::string> Texts;

  bool operator==(const TListBoxState&) const = default;
};

// The warning for texts that are no values of a filter, the texts cut to 100 bytes.
std::string ValuesNotFoundWarning(const std::string& filterName, const std::vector<std::string>& texts);

// The end user's selection in a list box or checked list box. Without a stored state the item gives
// the control's default, less the texts the filter does not know.
class TEndUserStateListBoxBase
    : public TWithOutput<
          TEndUserStateListBoxBase,
          TWithBasedOnTableItem<TEndUserStateListBoxBase, TTableItemEndUserState, TFilterListBoxBase, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    TListBoxState State;
    // The flag, then the count and the texts. A count that runs past the stream fails at the end of
    // the stream, never as an allocation of that count.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateListBoxBase(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  // The texts are compared as they are, not filtered first.
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  void DeInitialize(std::string_view reason) override;

  // Stores the state less the texts the filter does not know; an equal stored state changes nothing.
  void setEndUserState(const TListBoxState& state);
  // The state without the texts the control finds no value for (logged once as a warning).
  TListBoxState KeepKnownValues(const TListBoxState& state, const TDependencyCallback& deps);
  // The control's default value as a state; an expression that fails gives the empty state.
  TListBoxState DefaultState(const TDependencyCallback& deps);
  // The stored state; empty while none is stored.
  const TListBoxState& StoredState() const { return FState; }

 protected:
  void InitializeImpl() override;
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  TListBoxState FState;
  bool FHasState = false;
};

// The value indexes a list box selects, from the texts of its end-user state.
class TSelectedValueIndexesListbox
    : public TWithOutput<TSelectedValueIndexesListbox, TSelectedValueIndexesShowMultiple> {
 public:
  class TOutput : public TSelectedValueIndexesShowMultiple::TOutput {
   public:
    // From -4 on: the bits of the selected value indexes.
    TLUBitArray ValueIndexIsSelected;
    // The state holds no text: every value passes.
    bool AllSelected = false;

    bool IsSelected(TValueIndex valueIndex) const override;
    // Without a selection no record is cleared and the mask is not read.
    void ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask, TTableItemControl& control,
                           const TDependencyCallback& deps) const override;
    // The bit array in its own form, then AllSelected.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TSelectedValueIndexesListbox(TTable* table = nullptr);

  void DeInitialize(std::string_view reason) override;

 protected:
  // A control that is no list box is the runtime error "Cast failed".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
