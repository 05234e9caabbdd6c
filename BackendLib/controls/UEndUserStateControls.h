#pragma once

// The end-user states of the check box, the edit box and the button, and the selected-value-indexes
// companion of the controls that have no values to select.

#include "controls/UTableItemEndUserState.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TControlButton;
class TControlCheckBox;
class TControlEditBox;

// The application's display settings overridden by the item's own: what every end-user state item shows.
void ComputeStateDisplaySettings(TTableItem& item);

// The tick that value texts stand for: the first text is "true" in any letter case, "-1" or "1".
// Any other text, and no text at all, is unticked.
bool CheckBoxStateFromValues(const std::vector<std::string>& texts);

// Whether the check box is ticked, as the end user left it; without a tick of theirs the control's
// default value decides.
class TEndUserStateCheckBox
    : public TWithOutput<TEndUserStateCheckBox, TWithBasedOnTableItem<TEndUserStateCheckBox, TTableItemEndUserState,
                                                                      TControlCheckBox, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    bool Checked = false;
    // The flag as one byte.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateCheckBox(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Stores the tick; storing the tick already held changes nothing.
  void setEndUserState(bool checked);
  // The tick the control's default value gives: unticked when it fails or gives nothing. A missing
  // control, or one of another kind, is the error "based-on table item not found or of wrong type".
  bool DefaultState(const TDependencyCallback& deps);
  // The control reads its selection anew whenever the state is de-initialised.
  void DeInitialize(std::string_view reason) override;

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;

 private:
  // Kept when the state is reset; only FHasState says whether it counts.
  bool FChecked = false;
  bool FHasState = false;
};

// The text typed into an edit box, as the end user left it; without a text of theirs the control's
// default value gives it.
class TEndUserStateEditBox
    : public TWithOutput<TEndUserStateEditBox, TWithBasedOnTableItem<TEndUserStateEditBox, TTableItemEndUserState,
                                                                     TControlEditBox, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    std::string Text;
    // The text in the string stream form.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateEditBox(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  // Compares the first text (the empty text for none) with the default.
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Stores the text; storing the text already held changes nothing.
  void setEndUserState(const std::string& text);
  // The first text of the control's default value: the empty text when it fails or gives nothing. A
  // missing control, or one of another kind, is the error "based-on table item not found or of wrong
  // type".
  std::string DefaultState(const TDependencyCallback& deps);
  void DeInitialize(std::string_view reason) override;

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;

 private:
  std::string FText;
  bool FHasState = false;
};

// A button keeps nothing: its state is always the default one.
class TEndUserStateButton
    : public TWithOutput<TEndUserStateButton, TWithBasedOnTableItem<TEndUserStateButton, TTableItemEndUserState,
                                                                    TControlButton, TControlRef>> {
 public:
  using TOutput = TOutputBase;

  explicit TEndUserStateButton(TTable* table = nullptr);

  void SetSelectionToDefault() override {}
  // Reports the state's own UID to deps.
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return true; }
  bool IsDefaultValues(const std::vector<std::string>&, const TDependencyCallback&) override { return true; }

 protected:
  void InitializeImpl() override;
};

// The selected value indexes of a control without values to select: none is selected, so narrowing a
// record mask with it clears every record.
class TSelectedValueIndexesDummy : public TWithOutput<TSelectedValueIndexesDummy, TTableItemSelectedValueIndexes> {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    bool IsSelected(TValueIndex) const override { return false; }
  };

  explicit TSelectedValueIndexesDummy(TTable* table = nullptr);
  TSelectedValueIndexesDummy(TTable* table, const TTableItemControl& control);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
