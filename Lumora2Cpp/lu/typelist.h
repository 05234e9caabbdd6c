#pragma once

// The registry of one polymorphic family of persistent classes: registered names to classes and back.
// A family's list is a fixed sequence of StringAndType values, written out once (an X-macro table per
// family), built before main runs and only read afterwards.

#include "UAssert.h"
#include "lu/exception.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace lu {

// The single owner of a created object; deletes it through the virtual destructor.
template <class T>
using owning_ptr = std::unique_ptr<T>;

// A name that no entry of a family has: the document or request comes from another version.
struct unknown_type_name : exception {
  explicit unknown_type_name(std::string_view name)
      : exception("Unknown TypeName: " + std::string(name) + ", application too new/old?") {}
};

// A class that its family registers but that is not built yet: creating one is refused, so that a
// document naming it fails to load instead of being read as something else and lost on its next save.
struct unavailable_class : exception {
  unavailable_class(std::string_view family, std::string_view className)
      : exception("The " + std::string(family) + " class " + std::string(className) + " is not available.") {}
};

// For the constructor of a placeholder class: throws before the family's base is built, so nothing of
// the base runs (no identifier is drawn) and the creator frees only the storage.
template <class T>
[[noreturn]] T RefuseUnavailable(std::string_view family, std::string_view className) {
  throw unavailable_class(family, className);
}

// The registration of the concrete class T under a name.
template <class T>
struct StringAndType {
  std::string name;

  explicit StringAndType(std::string registeredName) : name(std::move(registeredName)) {}
};

// Makes a new, default-state object of T from the family's creator arguments.
template <class Base, class T, class... Args>
struct Creator {
  owning_ptr<Base> operator()(Args... args) const { return owning_ptr<Base>(new T(args...)); }
  static owning_ptr<Base> Create(Args... args) { return Creator()(args...); }
};

// One entry of a family's list: the name, a test for exactly the registered class (a further derived
// class does not match), and the creator of that class.
template <class Base, class... Args>
struct StringAndTypeEntry {
  std::string name;
  bool (*type_test)(const Base*);
  owning_ptr<Base> (*creator)(Args...);

  template <class T>
  StringAndTypeEntry(const StringAndType<T>& registration)  // NOLINT: a list is written as plain registrations
      : name(registration.name), type_test(&IsExactly<T>), creator(&Creator<Base, T, Args...>::Create) {}

 private:
  template <class T>
  static bool IsExactly(const Base* object) {
    return typeid(*object) == typeid(T);
  }
};

// The list of one family in registration order. The first entry of a class is its canonical name;
// later names of the same class are accepted when reading only.
template <class Base, class... Args>
class TypeList {
 public:
  using Entry = StringAndTypeEntry<Base, Args...>;

  std::vector<Entry> List;

  TypeList() = default;
  TypeList(std::initializer_list<Entry> entries) : List(entries) {}

  // The entry of exactly that name (case-sensitive, untrimmed); none when no entry has it.
  const Entry* FindByName(std::string_view name) const {
    for (const Entry& entry : List)
      if (entry.name.size() == name.size() && entry.name == name) return &entry;
    return nullptr;
  }

  // A new object of the class registered under the name; unknown_type_name when no entry has it.
  owning_ptr<Base> CreateByTypeName(std::string_view name, Args... args) const {
    const Entry* entry = FindByName(name);
    if (!entry) throw unknown_type_name(name);
    return entry->creator(args...);
  }

  // The name of the first entry of the object's exact class; an unregistered class is a broken
  // invariant ("Type unknown").
  std::string TypeNameOf(const Base* object) const { return EntryOf(object).name; }

  // A new, default-state object of exactly the object's class.
  owning_ptr<Base> CreateByType(const Base* object, Args... args) const { return EntryOf(object).creator(args...); }

  // Every registered name in list order, aliases included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    names.reserve(List.size());
    for (const Entry& entry : List) names.push_back(entry.name);
    return names;
  }

  // The start-up check of a family's list: every name is non-empty and differs from the names before
  // it (a later duplicate could never be found). A failure is a broken invariant naming the list.
  void CheckNames(std::string_view listName) const {
    for (std::size_t i = 0; i < List.size(); ++i) {
      if (List[i].name.empty())
        ReportAssertionFailure("!name.empty()", __FILE__, __LINE__, std::string(listName) + ": entry without name");
      for (std::size_t j = 0; j < i; ++j)
        if (List[j].name == List[i].name)
          ReportAssertionFailure("names unique", __FILE__, __LINE__,
                                 std::string(listName) + ": name registered twice: " + List[i].name);
    }
  }

 private:
  const Entry& EntryOf(const Base* object) const {
    LU_ASSERT(object);
    for (const Entry& entry : List)
      if (entry.type_test(object)) return entry;
    ReportAssertionFailure("false", __FILE__, __LINE__, "Type unknown");
  }
};

}  // namespace lu
