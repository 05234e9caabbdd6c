#pragma once

#include "attributes/UAttribute.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TTable;

// The sign "≥" (U+2265) that begins the text of an above-range bin.
inline const std::string GreaterOrEqualSign = "\xE2\x89\xA5";

// The unit of one bin step; stored as its integer.
LU_ENUM(TDateBinning, dbCustom, dbYear, dbQuarter, dbMonth, dbWeek, dbDay, dbHour, dbMinute, dbInterval)

// The start of the bin of the given size that holds the value. A calendar date that cannot be encoded
// throws lu::parse_error "invalid EncodeDate"; dbCustom is the assertion "Should have calculated other type".
double BinStart(double value, TDateBinning unit, double size);
// The value moved by that many units (size may be negative); calendar steps land on whole days, hours
// or minutes, so a fraction of one unit does not move the value.
double BinShift(double value, TDateBinning unit, double size);

// Groups the values of a numeric, date, time or duration attribute into consecutive bins of equal
// size: each bin's start is one unique value, every record gets the bin of its input value. Optional
// rest bins below and above a range take the values outside it; a bin limit caps the bin count.
class TAttributeBin : public TWithSettings<TAttributeBin, TAttribute> {
 public:
  struct TSettings : TSettingsBase {
    TDateBinning Binning = dbMonth;
    TExpressionString ExpressionString{BinExpressionSettings(), "'day'//month/year/quarter/week"};
    TExpressionString NumExpression{BinExpressionSettings(), "1"};
    TTableItemRef InputAttribute;
    bool HasRestMinCategory = false;
    bool HasRestCategory = false;
    bool CustomStartEnd = false;
    bool CustomRangeCausedByFilters = false;
    bool CustomEndIncluding = false;
    double StartABinAtValue = 0;
    double StartBin = 0;
    double EndBin = 0;
    // 0 or below: no limit of its own; MaxBinCount holds anyway.
    int32_t BinLimit = -1;
    double ExpandMinValue = 0;
    double ExpandMaxValue = 0;

    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };

  // The most bins an attribute makes, and the most steps any walk over the bin grid takes, whatever
  // the bin limit says: a range of tiny bins would otherwise exhaust memory or never finish.
  static constexpr int32_t MaxBinCount = 1000000;

  // Computed by initialization and kept in the attribute cache.
  TDateBinning CalculatedBinning = dbMonth;
  double LastBinEnd = 0;
  // The bin size in force: the value of NumExpression (BinSize() initializes first).
  double FBinSize = 0;
  bool RestMinInUse = false;
  bool RestMaxInUse = false;
  // Display limits of the bin bounds, set by the owner of a temporary bin attribute; not persisted.
  double FilterRangeMin = -std::numeric_limits<double>::infinity();
  double FilterRangeMax = std::numeric_limits<double>::infinity();

  explicit TAttributeBin(TTable* table, std::unique_ptr<TSettingsBase> settings = nullptr);
  ~TAttributeBin() override;

  // Scalar, any type, no HTML.
  static TExpressionStringSettings BinExpressionSettings();

  // Setters: false when nothing changes; otherwise the attribute de-initializes with the setter's name.
  bool SetInputAttribute(const TTableItemRef& reference);
  TTableItemRef InputAttributeRef() const { return TypedSettings().InputAttribute; }
  // The size is kept as its text (up to 15 decimals, "." as separator).
  bool SetBinning(TDateBinning binning, double size);
  bool SetHasRestMaxCategories(bool below, bool above, double expandMin, double expandMax);
  bool SetStartBin(bool custom, double start, double end, bool causedByFilters, bool endIncluding);
  bool SetBinLimit(int32_t limit);

  double BinSize();
  // The text of the bin: "< x" and "≥ x" for the rest bins, start " ... " end for the others.
  std::string BinDisplayText(TValueIndex valueIndex);

  bool IsRestValue(int32_t valueIndex) const override;
  // Source must be a bin attribute (assertion "a"). The expand limits are not copied.
  void Assign(const TTableItem& source, bool copyUID) override;
  // With boResolveBinning, the input attribute stands behind the bin.
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;
  // A cache written before a function of either expression changed its behaviour is refused.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

 protected:
  void InitializeImpl() override;

 private:
  struct TBinRange;

  TSettings& EditSettings(std::string_view reason);
  TTableItem* FetchInputAttribute();
  void EvaluateBinSize();
  void EvaluateCalculatedBinning();
  void DecideDataType(const TTableItem& input);
  TBinRange FindBinRange(const TTableItem& input);
  void ApplyRestBins(TBinRange& range);
  void MakeBins(TTableItem& input, TBinRange range);
  void AddBinValue(double x, std::vector<double>& numbers);
  void StoreBinValues(std::vector<double>& numbers);
  TDisplaySettings BinDisplaySettings(TTableItem* input) const;
  // The step with a check: a step that does not move the value the right way is an initialization
  // error, so that no walk over the grid can stand still.
  double Step(double value, double size) const;
  std::string FormatBound(double value, const TDisplaySettings& settings) const;
  std::string FormatDateBound(double value, const TDisplaySettings& settings) const;

  // Set while ResolveForTable follows the input.
  bool FResolving = false;
};

}  // namespace DudizezAzevoz
