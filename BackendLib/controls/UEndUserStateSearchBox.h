#pragma once

#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterSearchBox;

// The one value a search box selects, as the text of a value of the control. A stored text always
// matched a value when it was stored (or is the fallback NormaliseText chose); without one the item
// gives the control's default.
class TEndUserStateSearchBox
    : public TWithOutput<TEndUserStateSearchBox, TWithBasedOnTableItem<TEndUserStateSearchBox, TTableItemEndUserState,
                                                                       TFilterSearchBox, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    std::string Text;
    // The text as a binary string; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateSearchBox(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FSelectedText.has_value(); }
  // Exactly one text (assertion), compared with the default as it is.
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Each change also tells the control that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Stores the normalised text; the same text again changes nothing.
  void setEndUserState(const std::string& text);
  // The based-on search box; a missing one or another kind is "based-on table item not found or of
  // wrong type".
  TFilterSearchBox* Control(const TDependencyCallback& deps) { return BasedOnTableItem(deps); }
  // The control's single default value, normalised; the empty text normalised when the default fails
  // or gives other than one text.
  std::string DefaultText(const TDependencyCallback& deps);
  // The text itself when a candidate value (-4 up to the value count) has exactly this text; else the
  // text of the first available value, or of -1 when there is none.
  std::string NormaliseText(const std::string& text, const TDependencyCallback& deps);
  // The stored text or the default; initializes the item.
  const std::string& Text() { return TypedInitializedOutput()->Text; }

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;

 private:
  std::optional<std::string> FSelectedText;
};

// The search box's one selected value index: the last candidate value whose text is the state's.
class TSelectedValueIndexesSearchbox
    : public TWithOutput<TSelectedValueIndexesSearchbox, TSelectedValueIndexesShowMultiple> {
 public:
  class TOutput : public TSelectedValueIndexesShowMultiple::TOutput {
   public:
    // -1 when no value has the state's text.
    TValueIndex SelectedValueIndex = -1;

    TValueIndex SingleSelectedValueIndex() const override { return SelectedValueIndex; }
    bool IsSelected(TValueIndex valueIndex) const override { return valueIndex == SelectedValueIndex; }
    // The index as int32; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The selected value index, the item initialized when needed.
  TValueIndex SelectedValueIndex() { return TypedInitializedOutput()->SelectedValueIndex; }
  // Each change also tells the control that its selection changed.
  void DeInitialize(std::string_view reason) override;

 protected:
  // A control that is no search box is the runtime error "Object is nullptr".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
