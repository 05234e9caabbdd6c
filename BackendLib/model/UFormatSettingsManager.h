#pragma once

#include "SysUtils.h"
#include "UEnumerations.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;
struct THash128;

// The parsing side of an attribute data source: the user's choices of
// separators and patterns, or those the type detection found, turned into the
// format record the parsers use.
class TFormatSettingsManager {
 public:
  TFormatSettingsManager() = default;
  virtual ~TFormatSettingsManager();

  // A choice outside its table throws "Invalid enum value.".
  TFormatSettings GetFormatSettings() const;
  TDecimalSeparator DecimalSeparatorChoice() const {
    return AutoDetect ? DetectedDecimalSeparator : UserDecimalSeparator;
  }
  TThousandSeparator ThousandSeparatorChoice() const {
    return AutoDetect ? DetectedThousandSeparator : UserThousandSeparator;
  }
  // User choices of the standard settings; the date-time separator and the detected choices stay.
  void ResetToStandard();
  // Mode 0 takes the other's user choices and AutoDetect, mode 2 makes its
  // detected choices our user choices; every mode then takes its detected choices.
  void CopySettingsFrom(const TFormatSettingsManager& other, int mode);
  // Only the user choices and AutoDetect are stored; old files' separator and
  // layout numbers are converted into patterns.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  std::string UserTimeFormat = "h:nn[:ss[[.zzz]]]";
  TDecimalSeparator UserDecimalSeparator = decSepDot;
  TThousandSeparator UserThousandSeparator = tsNone;
  std::string UserShortDateFormat = "D/M/YYYY";
  std::string UserLocale;
  std::string UserDateTimeSeparator = " ";
  bool AutoDetect = false;
  std::string DetectedTimeFormat = "h:nn[:ss[[.zzz]]]";
  TDecimalSeparator DetectedDecimalSeparator = decSepDot;
  TThousandSeparator DetectedThousandSeparator = tsSpace;
  std::string DetectedShortDateFormat = "D/M/YYYY";
  std::string DetectedDateTimeSeparator = " ";
  TCurrencyString DetectedCurrencyString = csDollar;
  TCurrencyString CurrencyString = csEuro;
  std::string DetectedLocale;
};

// The binary form of format settings, in the direction of the context; a damaged currency format
// throws lu::exception.
void tofromFormatSettingsStream(TFormatSettings& settings, const TLoadSave& ToFrom, TStream& stream);

// Every "?" of the pattern replaced by the whole separator text.
std::string ReplaceQuestionMarks(const std::string& pattern, const std::string& separator);

}  // namespace DudizezAzevoz
