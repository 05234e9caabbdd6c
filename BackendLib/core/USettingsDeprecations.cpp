/*
 * Expands one shared .def list three times, each time with a different row macro defined, so that
 * each accessor gets a table built from its own kind of row.
 */
#include "core/USettingsDeprecations.h"

#include <optional>
#include <string>

namespace DudizezAzevoz {

namespace {

// A null newName leaves NewName at its default, which lets a row list a deprecated key that has no
// successor.
TDeprecationActions Renamed(const char* newName) {
  TDeprecationActions actions;
  if (newName != nullptr) actions.NewName = newName;
  return actions;
}

}  // namespace

const TDeprecationTable& ServerSettingsDeprecations() {
  // Built on the first call; the returned reference stays valid until program exit.
  static const TDeprecationTable table{
#define SERVER_SETTINGS_DEPRECATION(oldKey, newKey) {oldKey, Renamed(newKey)},
#include "core/USettingsDeprecations.def"
  };
  return table;
}

const TDeprecationTable& ApplicationSettingsDeprecations() {
  static const TDeprecationTable table{
#define APPLICATION_SETTINGS_DEPRECATION(oldKey, newKey) {oldKey, Renamed(newKey)},
#include "core/USettingsDeprecations.def"
  };
  return table;
}

const TDeprecationTable& ApplicationTextsDeprecations() {
  static const TDeprecationTable table{
#define APPLICATION_TEXTS_DEPRECATION(oldKey, newKey) {oldKey, Renamed(newKey)},
#include "core/USettingsDeprecations.def"
  };
  return table;
}

}  // namespace DudizezAzevoz
