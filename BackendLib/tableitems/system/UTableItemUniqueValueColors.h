#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "model/ULUColor.h"
#include "model/UValueLookups.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttribute;

// The colour of each value index of the item it is based on, made on first use. A map attribute takes
// its clusters' colours, an attribute whose values are colours the values, any other attribute its
// palette over its values in sort order (or by value for a continuous palette); every other item has
// no colours.
class TTableItemUniqueValueColors
    : public TWithOutput<
          TTableItemUniqueValueColors,
          TWithBasedOnTableItem<TTableItemUniqueValueColors, TTableItemDummy, TTableItem, TTableItemRef>>,
      public IValueColors {
 public:
  struct TOutput : TOutputBase {
    // One 0xRRGGBB per value index 0 .. count - 1, or -1 for no colour.
    TMemoryMappedFileArray<int32_t> FColors;
    TLUColor FEmptyValueColor;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // Opaque ARGB: the value's colour, the empty value's colour for -2, 0xFFFFFFFF for the other specials
  // and for indexes beyond the colours.
  uint32_t ValueColor(TValueIndex index) final;

 protected:
  void InitializeImpl() override;

 private:
  void ColorsOfPalette(TAttribute& attribute, std::vector<int32_t>& colors);
};

// The table's colours item of basedOn under this name, kind and availability: new, or the equal one
// the table holds already; not initialized.
TTableItemUniqueValueColors* GetUniqueValueColorsItemNamed(TTable& table, const std::string& name,
                                                           TTmpAttributeUse use, AttributeAvailability availability,
                                                           const TTableItem& basedOn);
// The private "TableItemUniqueValueColors" item of basedOn, the one TTableItem::GetUniqueValueColorsItem keeps.
TTableItemUniqueValueColors* GetTableItemUniqueValueColors(TTable& table, const TTableItem& basedOn);

}  // namespace DudizezAzevoz
