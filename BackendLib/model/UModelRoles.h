#pragma once

// The model's four roles side by side, for the callers that pass all of them on (a render, the issue
// scan's stages); a holder takes the roles it asks one each.

#include "lu/assert_not_null.h"

#include <concepts>
#include <cstddef>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;

// One pointer per role, none owned; all null for no model.
struct TModelRoles {
  IModelReader* Reader = nullptr;
  IModelEditor* Editor = nullptr;
  IModelSession* Session = nullptr;
  IModelSettings* Settings = nullptr;

  TModelRoles() = default;
  TModelRoles(std::nullptr_t) {}
  // Every role of the one object that plays them all (the application); null gives no model.
  template <typename Model>
  requires std::derived_from<Model, IModelReader> && std::derived_from<Model, IModelEditor> &&
      std::derived_from<Model, IModelSession> && std::derived_from<Model, IModelSettings>
      TModelRoles(Model* model) : Reader(model), Editor(model), Session(model), Settings(model) {}
  template <typename Model>
  requires std::derived_from<Model, IModelReader> && std::derived_from<Model, IModelEditor> &&
      std::derived_from<Model, IModelSession> && std::derived_from<Model, IModelSettings>
      TModelRoles(Model& model) : TModelRoles(&model) {}

  bool operator==(const TModelRoles&) const = default;
  // Whether there is a model.
  explicit operator bool() const { return Reader != nullptr; }
  // Each role, for a call that asks that one alone, as the application itself is passed; asking a
  // role of no model is a broken invariant.
  operator IModelReader&() const { return *lu::assert_not_null(Reader); }
  operator IModelEditor&() const { return *lu::assert_not_null(Editor); }
  operator IModelSession&() const { return *lu::assert_not_null(Session); }
  operator IModelSettings&() const { return *lu::assert_not_null(Settings); }
};

// The roles a holder hands out one each (a table, a dashboard item), side by side; all null for no
// holder.
template <class Holder>
TModelRoles ModelRolesOf(const Holder* holder) {
  TModelRoles roles;
  if (holder == nullptr) return roles;
  roles.Reader = holder->ModelReader();
  roles.Editor = holder->ModelEditor();
  roles.Session = holder->ModelSession();
  roles.Settings = holder->ModelSettings();
  return roles;
}

}  // namespace DudizezAzevoz
