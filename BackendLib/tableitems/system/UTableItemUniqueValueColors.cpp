/*
 * Gives each value index of the based-on item a colour, computed once and then read through
 * ValueColor. InitializeImpl picks the source by the kind of item: the cluster colours of a map,
 * the values themselves, the palette, or none. The palette case runs through ColorsOfPalette,
 * which also needs the item's sort order and registers it as a dependency. Colours are kept
 * without alpha, which ValueColor adds, while the empty value's colour is stored as it is set and
 * resolved at each lookup.
 */
#include "tableitems/system/UTableItemUniqueValueColors.h"

#include "Palette/UPalette.h"
#include "Palette/USubPalettes.h"
#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "lu/exception.h"
#include "model/UColorConversion.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace DudizezAzevoz {

void TTableItemUniqueValueColors::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromArray(stream, FColors);
  // UID and type go through local copies: saving writes them out, loading fills them and copies
  // them back below.
  std::string uid = FEmptyValueColor.UID.ToString();
  ls.tofromBinaryString(stream, uid);
  ls.tofromBinary32(stream, FEmptyValueColor.Color);
  int32_t type = FEmptyValueColor.Type.ToInt();
  ls.tofromBinary32(stream, type);
  if (ls.isLoading()) {
    // The number is checked before it becomes an enum, so a stream with an unknown type ends in an
    // exception.
    if (type < 0 || type >= TLUColorType::Count) throw lu::exception("Invalid enum value: " + std::to_string(type));
    FEmptyValueColor.UID = TUID::FromString(uid);
    FEmptyValueColor.Type = TLUColorType::FromInt(type);
  }
}

IValueColors* TTableItem::ValueColors(const TDependencyCallback& callback) {
  return GetUniqueValueColorsItem(callback);
}

uint32_t TTableItemUniqueValueColors::ValueColor(TValueIndex index) {
  const TOutput& output = *TypedInitializedOutput();
  if (index == EmptyValueIndex) return Table()->ModelSettings()->ResolveColor(output.FEmptyValueColor);
  if (index < 0) return 0xFFFFFFFFu;
  const int32_t color =
      static_cast<size_t>(index) < output.FColors.size() ? output.FColors[static_cast<size_t>(index)] : -1;
  // A stored 0x112233 becomes 0xFF112233; -1 has all bits set, so the OR leaves it at 0xFFFFFFFF.
  return static_cast<uint32_t>(color) | 0xFF000000u;
}

void TTableItemUniqueValueColors::ColorsOfPalette(TAttribute& attribute, std::vector<int32_t>& colors) {
  const auto count = static_cast<int32_t>(colors.size());
  const std::unique_ptr<TColorPalette> palette = BuildPalette(*attribute.Palette(), attribute.DataType());
  attribute.PreparePalette(*palette);
  const TBasePalette& active = palette->ActivePalette();
  TTableItemSortOrder* sortOrder = attribute.GetSortOrderItem(RegisterDependencyCallback());
  // Placing by value requires that the values are listed in index order; with a custom sort their
  // positions are used instead.
  const bool byValue = attribute.PaletteFlag() && sortOrder->TypedInitializedOutput()->FSortPositions.empty();
  const double first = count > 0 ? attribute.NumericValue(0) : 0;
  // The first and last value index are taken as the ends of the range. Values 10, 15 and 30 give a
  // span of 20 and the places 0, 0.25 and 1.
  const double span = count > 0 ? attribute.NumericValue(count - 1) - first : 0;
  for (int32_t i = 0; i < count; ++i) {
    TColorTriple rgb;
    if (palette->Type() == ptFixed) {
      // A fixed palette goes by value index, without regard to the sort order.
      rgb = active.ColorOfIndex(i);
    } else {
      double d = 0;
      if (byValue) {
        d = span == 0 ? 0 : (attribute.NumericValue(i) - first) / span;
      } else if (palette->Type() == ptQual) {
        // Dividing by count leaves the end 1 unused: three values stand at 0, 1/3 and 2/3, where
        // the next branch gives 0, 0.5 and 1.
        d = static_cast<double>(sortOrder->SortPosition(i)) / count;
      } else if (count >= 2) {
        // A single value keeps d at 0, as count - 1 would be a zero divisor.
        d = static_cast<double>(sortOrder->SortPosition(i)) / (count - 1);
      }
      rgb = active.ColorAt(d, true);
    }
    colors[static_cast<size_t>(i)] = PackRGB(rgb);
  }
}

void TTableItemUniqueValueColors::InitializeImpl() {
  // Checked before the application's settings are first read below.
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  const IModelSettings& contextSettings = *Table()->ModelSettings();
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  basedOn->EnsureInitialized();
  TOutput& output = *TypedEditableOutput();
  const int32_t count = basedOn->UniqueValueCount();
  std::vector<int32_t> colors(static_cast<size_t>(std::max(count, 0)), 0);
  // The map is tested first, so a map that is also a TAttribute takes its clusters' colours rather
  // than a palette.
  if (auto* map = dynamic_cast<TAttributeMap*>(basedOn)) {
    TClusterEngine& clusters = map->ClusterEngine();
    LU_ASSERT_REPORT(count == clusters.ClusterCount() || count == 0,
                     "attributeUniqueValueCount == map->ClusterEngine().ClusterCount() || attributeUniqueValueCount == 0",
                     __LINE__, "");
    // Removing the alpha keeps each entry non-negative; an opaque white stored whole would be -1,
    // which stands for no colour.
    for (int32_t i = 0; i < count; ++i)
      colors[static_cast<size_t>(i)] =
          static_cast<int32_t>(contextSettings.ResolveColor(clusters.Clusters(i)->Color) & 0xFFFFFFu);
    output.FEmptyValueColor = TLUColor{TUID(), "", 0xFFFFFFFFu, cmCustom};
  } else if (auto* attribute = dynamic_cast<TAttribute*>(basedOn)) {
    output.FEmptyValueColor = attribute->EmptyValueColor;
    if (attribute->ValueIsColorValue) {
      const auto empty = static_cast<int32_t>(contextSettings.ResolveColor(attribute->EmptyValueColor) & 0xFFFFFFu);
      // For another data type the loop does not run and the entries keep their initial 0, which
      // ValueColor returns as 0xFF000000.
      for (int32_t i = 0; i < count && attribute->DataType() == adtInteger; ++i) {
        const double value = attribute->NumericValue(i);
        // The rounded value is the colour (-1: none); numbers beyond the 32-bit range are held at its
        // ends, as the conversion would overflow, and a value that is no number shows as the empty value.
        using TLimits = std::numeric_limits<int32_t>;
        // NaN is tested first because clamp would pass it on, and converting it to an integer is
        // undefined.
        colors[static_cast<size_t>(i)] =
            std::isnan(value) ? empty
                              : static_cast<int32_t>(std::clamp(std::round(value), static_cast<double>(TLimits::min()),
                                                                static_cast<double>(TLimits::max())));
      }
    } else {
      ColorsOfPalette(*attribute, colors);
    }
  } else {
    std::fill(colors.begin(), colors.end(), -1);
  }
  output.FColors = TMemoryMappedFileArray<int32_t>(std::move(colors));
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

TTableItemUniqueValueColors* GetUniqueValueColorsItemNamed(TTable& table, const std::string& name,
                                                           TTmpAttributeUse use, AttributeAvailability availability,
                                                           const TTableItem& basedOn) {
  return AddCacheableTemporaryBasedOnItem<TTableItemUniqueValueColors>(table, name, use, availability, basedOn);
}

TTableItemUniqueValueColors* GetTableItemUniqueValueColors(TTable& table, const TTableItem& basedOn) {
  return GetUniqueValueColorsItemNamed(table, "TableItemUniqueValueColors", taUniqueValueColors, aaPrivate, basedOn);
}

}  // namespace DudizezAzevoz
