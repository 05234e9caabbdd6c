#pragma once

#include "UAssert.h"

namespace lu {

// Returns its argument; a null pointer is a broken invariant.
template <typename T>
T assert_not_null(T t) {
  LU_ASSERT_AT(t, 12, "Object is nullptr");
  return t;
}

}  // namespace lu
