#pragma once

#include "Palette/UPalette.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TJSONArray;
class TTableItem;

// A named palette of the catalogue and the preview image last drawn of it.
struct TPalettePreset {
  std::string Id;
  // Base64 text of the PNG preview, for Width x Height when ImageValid.
  std::string Img;
  TPaletteSettings Settings;
  bool ImageValid = false;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One heading of the palette chooser with its presets in catalogue order.
struct TPaletteGroup {
  std::string Name;
  std::vector<TPalettePreset> Presets;
};

// The fixed presets the designer picks palettes from, shared by the whole process. Only the preview
// caches change; every use, read or write, holds Mutex through lu::lock_guard.
struct TPresetCatalogue {
  std::vector<TPaletteGroup> Groups;
  // Handed to LegendImage; always empty, so no item limits a preview's colours.
  const TTableItem* Item = nullptr;
  std::mutex Mutex;
};

// The catalogue, built on the first call from any thread.
TPresetCatalogue& PresetCatalogue();
// The start-up step that builds the catalogue before any request; later calls do nothing.
void BuildPresetCatalogue();

// The settings of the first preset with exactly this id, or nullptr; they live as long as the
// process. The caller holds the catalogue's mutex.
const TPaletteSettings* FindPreset(const std::string& id);
// The id of the preset that the settings name or equal, or empty: always empty when SetByUser is
// false, and an unknown PresetId matches nothing. The caller holds the catalogue's mutex.
std::string FindPresetId(const TPaletteSettings& settings);

// The Base64 PNG preview of a preset, cached for the last size asked. Each side is clamped to
// 1..2048 pixels; indices outside the catalogue are an assertion failure. The caller holds the
// catalogue's mutex.
std::string PresetImage(size_t group, size_t preset, int32_t width, int32_t height);
// All groups and presets with their previews of the given (clamped) size, as an unfinished array
// that the caller adds to its reply. The caller holds the catalogue's mutex.
TJSONArray PresetsJSON(int32_t width, int32_t height);

}  // namespace DudizezAzevoz
