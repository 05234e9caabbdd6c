#pragma once

#include "storage/UBXMLDocument.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;
class TTable;

// The computed result of a table item. Every member that defines the result is written by
// tofromStream, because the output hash streams the output through it.
class TOutputBase {
 public:
  virtual ~TOutputBase() = default;
  virtual void tofromStream(const TLoadSave&, TStream&) {}
};

// The settings of a table item: what it is asked to compute. Written last into the item's node.
class TSettingsBase {
 public:
  virtual ~TSettingsBase() = default;
  virtual void tofromXML(const TLoadSave&, const TBXMLNodePtr&) {}
};

// Gives an item class its output as a T::TOutput.
template <class T, class Base>
class TWithOutput : public Base {
 public:
  using Base::Base;

 protected:
  std::unique_ptr<TOutputBase> CreateOutput() override { return std::make_unique<typename T::TOutput>(); }
};

// Gives an item class a settings object of type T::TSettings: the one given, or a default one.
// T is still incomplete where this base is named, so T::TSettings appears only in bodies.
template <class T, class Base>
class TWithSettings : public Base {
 public:
  explicit TWithSettings(TTable* table, std::unique_ptr<TSettingsBase> settings = nullptr)
      : Base(table, settings ? std::move(settings) : DefaultSettings()) {}

  const auto& TypedSettings() const { return static_cast<const typename T::TSettings&>(*this->Settings()); }
  auto& MutableTypedSettings() { return static_cast<typename T::TSettings&>(*this->MutableSettings()); }

 private:
  static std::unique_ptr<TSettingsBase> DefaultSettings() { return std::make_unique<typename T::TSettings>(); }
};

}  // namespace DudizezAzevoz
