#pragma once

#include "UEnumerations.h"
#include "controls/UFilterShowMultiple.h"
#include "processmining/UMineEventLog.h"
#include "storage/arrays/ULUBitArray.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterProcess;
class TProcessGraphSettings;
struct TMinedEventLog;

// The cases of an event log whose activity sequence passes a process filter's condition, indexed by
// the values of the case attribute; and the activities the condition names, as value indexes of the
// activity attribute. The filter's companion "ControlSelectedValuesProcess".
class TSelectedValueIndexesProcess
    : public TWithOutput<TSelectedValueIndexesProcess, TSelectedValueIndexesShowMultiple> {
 public:
  class TOutput : public TSelectedValueIndexesShowMultiple::TOutput {
   public:
    // From -4 on, one bit per available value: the found activities of the state's set.
    TLUBitArray ActivityValueIndexIsSelected;
    // Per case value index + 4: 1 for a selected case. Only the four special entries: every case
    // passes.
    std::vector<uint8_t> ValueIsSelected;
    int32_t ActivityValueIndex1 = -1;
    int32_t ActivityValueIndex2 = -1;
    // The found members of the state's set, in the set's order.
    std::vector<int32_t> SelectedActivityValueIndexes;

    // Answers for cases; fewer than the four special entries is a broken invariant.
    bool IsSelected(TValueIndex valueIndex) const override;
    // Both activity indexes, the found set, the bit array, then the cases. A stream written before
    // the cases were always stored, that says they are not there, is a cache miss: the cases are
    // computed again instead of read as none.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  // The condition evaluated per variant.
  struct TMatchRule {
    bool Inverse = false;
    TProcessFilterType FilterType = pftDirectlyFollowed;
    int32_t Activity1 = -1;
    int32_t Activity2 = -1;
    // The selected activities, by value index + 4; an empty list selects none.
    std::vector<uint8_t> Selected;
    int32_t SelectedCount = 0;
    // The activity attribute's value count: the start and end markers of the edge test.
    int32_t ActivityCount = 0;
  };

  explicit TSelectedValueIndexesProcess(TTable* table = nullptr);

  bool IsValueIndexSelected(TValueIndex valueIndex) override;
  // Also tells the filter that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // The rule over found activity value indexes (each from -4 below activityCount).
  static TMatchRule MakeMatchRule(bool inverse, TProcessFilterType type, int32_t activity1, int32_t activity2,
                                  const std::vector<int32_t>& selected, int32_t activityCount);
  // Whether a variant with this activity sequence is kept.
  static bool VariantPasses(const TMatchRule& rule, std::span<const int32_t> sequence);
  // Whether every selected activity occurs in the sequence.
  static bool ContainsAllActivities(const TMatchRule& rule, std::span<const int32_t> sequence);
  // One byte per case value index + 4: the cases of every variant that passes.
  static std::vector<uint8_t> MarkCases(const TMatchRule& rule, const TMinedEventLog& log, int32_t caseCount);

 protected:
  void InitializeImpl() override;

 private:
  // Mines the event log the settings name (the mining is kept in its own cached item, so that a
  // change of the state alone does not mine again) and marks the cases of the variants that pass.
  std::vector<uint8_t> ComputeSelectedCases(const TProcessGraphSettings& settings, const TMatchRule& rule,
                                            TPGraphSliderTypes sliderType);
};

}  // namespace DudizezAzevoz
