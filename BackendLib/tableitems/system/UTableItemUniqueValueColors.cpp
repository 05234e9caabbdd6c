#include "tableitems/system/UTableItemUniqueValueColors.h"

#include "UAssert.h"
#include "application/UApplication.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <string>

namespace DudizezAzevoz {

void TTableItemUniqueValueColors::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromInt32List(ls, stream, FColors);
  std::string uid = FEmptyValueColor.UID.ToString();
  ls.tofromBinaryString(stream, uid);
  ls.tofromBinary32(stream, FEmptyValueColor.Color);
  int32_t type = FEmptyValueColor.Type.ToInt();
  ls.tofromBinary32(stream, type);
  if (ls.isLoading()) {
    if (type < 0 || type >= TLUColorType::Count) throw lu::exception("Invalid enum value: " + std::to_string(type));
    FEmptyValueColor.UID = TUID::FromString(uid);
    FEmptyValueColor.Type = TLUColorType::FromInt(type);
  }
}

uint32_t TTableItemUniqueValueColors::ValueColor(TValueIndex index) {
  const TOutput& output = *TypedInitializedOutput();
  if (index == EmptyValueIndex) {
    // Named colours resolve through the application's colour catalogue once it exists.
    return output.FEmptyValueColor.Type == cmCustom ? output.FEmptyValueColor.Color : 0xFFFFFFFFu;
  }
  if (index < 0) return 0xFFFFFFFFu;
  const int32_t color =
      static_cast<size_t>(index) < output.FColors.size() ? output.FColors[static_cast<size_t>(index)] : -1;
  return static_cast<uint32_t>(color) | 0xFF000000u;
}

void TTableItemUniqueValueColors::InitializeImpl() {
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  basedOn->EnsureInitialized();
  // Attributes colour their values from their palettes; an item that is no attribute has no colours.
  TOutput& output = *TypedEditableOutput();
  output.FColors.assign(static_cast<size_t>(basedOn->UniqueValueCount()), -1);
  LU_ASSERT(Table() && Table()->GetApplication());
  SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
