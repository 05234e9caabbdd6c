#pragma once

#include "UAssert.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

namespace lu {

// Index-based iterator over the system's own containers (anything with size() and operator[]). Comparing
// iterators of different containers, or an end iterator of a container whose size changed since it was
// made, is a broken invariant.
template <class TContainer>
struct container_iterator {
  using iterator_category = std::forward_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using reference = decltype(std::declval<TContainer&>()[0]);
  using value_type = std::remove_cvref_t<reference>;

  uint64_t Index = 0;
  TContainer* Container = nullptr;
  bool isEnd = false;

  static container_iterator begin(TContainer& c) { return {0, &c, false}; }
  static container_iterator end(TContainer& c) { return {static_cast<uint64_t>(c.size()), &c, true}; }

  reference operator*() const { return (*Container)[Index]; }
  container_iterator& operator++() {
    ++Index;
    return *this;
  }
  container_iterator operator++(int) {
    container_iterator old = *this;
    ++Index;
    return old;
  }

  bool operator==(const container_iterator& O) const {
    LU_ASSERT_AT(Container == O.Container, 40, "");
    if (O.isEnd) LU_ASSERT_AT(!O.isEnd || O.Index == O.Container->size(), 41, "");
    if (isEnd) LU_ASSERT_AT(!isEnd || Index == Container->size(), 42, "");
    return Index == O.Index;
  }
};

}  // namespace lu
