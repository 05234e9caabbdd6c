#pragma once

#include "attributes/UAttribute.h"
#include "tableitems/UWithOutput.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTable;

// An attribute whose record values are given in its settings, one text per record in the standard
// format settings (the form ValueToString gives with StandardFormatSettings). An empty text is the
// empty value, a text that does not read for the data type the conversion error; "NaN" reads as a
// NaN number. Records beyond the given texts are empty. Fixtures build tables from it.
class TAttributePlain : public TWithSettings<TAttributePlain, TAttribute> {
 public:
  struct TSettings : TSettingsBase {
    TAttributeDataType ValuesType = adtString;
    std::vector<std::string> Values;

    // "ValuesType" and "Values".
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };

  using TWithSettings::TWithSettings;
  // An attribute named name (also its display name) with the values of that type.
  TAttributePlain(TTable* table, const std::string& name, TAttributeDataType type, std::vector<std::string> values);

  // Replaces the values; de-initializes.
  void SetValues(TAttributeDataType type, std::vector<std::string> values);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
