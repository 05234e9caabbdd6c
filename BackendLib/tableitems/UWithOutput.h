#pragma once

#include "UAssert.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"
#include "uid/UUIDAndName.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace DudizezAzevoz {

namespace with_output_detail {

// The templates below ask the table and its data set through these, so that this header needs only
// their declarations.
// The item with the UID in the data set of the item's table; none without a table or data set.
TTableItem* DataSetItem(const TTableItem& item, const TUID& uid);
// The item of that UID that the data set holds now, never a temporary one brought back: safe while
// the data set is being taken down.
TTableItem* ExistingDataSetItem(const TTableItem& item, const TUID& uid);
// The steps of RegisterCacheableTemporary on the item as a table item.
TTableItem* KeepCacheableTemporary(TTable& table, std::unique_ptr<TTableItem> item, const std::string& name,
                                   TTmpAttributeUse use, AttributeAvailability availability);

}  // namespace with_output_detail

// Gives an item class its output as a T::TOutput. A T without a TOutput of its own (an abstract
// family root) must never be asked for one.
template <class T, class Base>
class TWithOutput : public Base {
 public:
  using Base::Base;

  // The output as T's record; null while there is none.
  const auto* TypedOutput() const { return static_cast<const typename T::TOutput*>(this->FOutput.get()); }
  auto* TypedInitializedOutput() { return static_cast<typename T::TOutput*>(this->InitializedOutput()); }
  auto* TypedEditableOutput() { return static_cast<typename T::TOutput*>(this->EditableOutput()); }

 protected:
  std::unique_ptr<TOutputBase> CreateOutput() override {
    if constexpr (std::is_abstract_v<T> || std::is_abstract_v<typename T::TOutput>) {
      LU_ASSERT_MSG(false, "Don't call createoutput on abstract class, use descendant instead");
      return nullptr;
    } else {
      return std::make_unique<typename T::TOutput>();
    }
  }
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

// The reference forms of a based-on item in the document.
inline void tofromBasedOnRef(const TLoadSave& ls, const TBXMLNodePtr& node, TControlRef& ref) {
  ls.tofromControlRefNode(node, ref, "BasedOnTableItemRef");
}
inline void tofromBasedOnRef(const TLoadSave& ls, const TBXMLNodePtr& node, TTableItemRef& ref) {
  ls.tofromAttributeRefNode(node, ref, "BasedOnTableItemRef");
}

// Ties an item to one other item of class BasedOn: referenced by UID, written to the document,
// resolved lazily through a cached pointer and reported as a dependency at every resolution.
template <class T, class Base, class BasedOn, class Ref>
class TWithBasedOnTableItem : public Base {
 public:
  using Base::Base;

  Ref FBasedOnTableItemRef;

  // The based-on item; its UID goes to the callback whether or not it is found. Throws
  // lu::exception "based-on table item not found or of wrong type" after that.
  BasedOn* BasedOnTableItem(const TDependencyCallback& callback) {
    const TUID uid = FBasedOnTableItemRef.UID;
    // The cached pointer is compared with the data set's entry, never followed, so a pointer whose
    // item went away unnoticed is found stale instead of being read.
    TTableItem* found = with_output_detail::DataSetItem(*this, uid);
    callback(uid);
    if (found == nullptr) this->RegisterMissingDependency(uid);
    if (FBasedOnTableItem && found && found == static_cast<TTableItem*>(FBasedOnTableItem.get()) &&
        FBasedOnTableItemUID == uid)
      return FBasedOnTableItem;
    FBasedOnTableItem = nullptr;
    BasedOn* typed = nullptr;
    if constexpr (std::is_same_v<BasedOn, TTableItem>) {
      typed = found;
    } else {
      typed = dynamic_cast<BasedOn*>(found);
    }
    if (!typed) throw lu::exception("based-on table item not found or of wrong type");
    FBasedOnTableItem.Set(typed, uid, this->CachedReferenceRegistry());
    FBasedOnTableItemUID = uid;
    return typed;
  }

  // The cached based-on item as it stands (null before the first resolution and after an invalidation).
  BasedOn* CachedBasedOnTableItem() const { return FBasedOnTableItem; }

  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override {
    std::vector<TCachedTableItemReferenceInvalidator> list = Base::GetCachedTableItemReferences();
    list.emplace_back(&FBasedOnTableItem);
    return list;
  }

  // Loading may change the reference: the cached pointer is dropped before it is read.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override {
    if (ToFrom.isLoading()) FBasedOnTableItem = nullptr;
    Base::tofromXML(ToFrom, node);
    tofromBasedOnRef(ToFrom, node, FBasedOnTableItemRef);
  }

 private:
  TCachedItemPointer<BasedOn> FBasedOnTableItem;
  // The UID the cached item had when it was cached, under which the pointer is filed.
  TUID FBasedOnTableItemUID;
};

namespace with_output_detail {

// Steps 2 to 6 of making a cacheable temporary item: temporary UID, use, names, availability, then
// the table keeps it or returns its equal that it holds already.
template <class T>
T* RegisterCacheableTemporary(TTable& table, std::unique_ptr<T> item, const std::string& name, TTmpAttributeUse use,
                              AttributeAvailability availability) {
  return lu::assert_cast<T>(KeepCacheableTemporary(table, std::move(item), name, use, availability));
}

}  // namespace with_output_detail

// A companion of another item: no settings, based on that item, kept by the table among its
// cacheable temporary items; an equal one already there is returned instead.
template <class T>
T* AddCacheableTemporaryBasedOnItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                                    AttributeAvailability availability, const TTableItem& basedOn) {
  auto item = std::make_unique<T>(&table);
  item->FBasedOnTableItemRef.UID = basedOn.UID();
  item->FBasedOnTableItemRef.Name.clear();
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

// A system item of an application, made the same way without a based-on item.
template <class T>
T* AddCacheableTemporaryItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                             AttributeAvailability availability, std::unique_ptr<TSettingsBase> settings = nullptr) {
  std::unique_ptr<T> item;
  if constexpr (std::is_constructible_v<T, TTable*, std::unique_ptr<TSettingsBase>>) {
    item = std::make_unique<T>(&table, std::move(settings));
  } else {
    LU_ASSERT(!settings);
    item = std::make_unique<T>(&table);
  }
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

}  // namespace DudizezAzevoz
