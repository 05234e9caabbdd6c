#pragma once

#include "UAssert.h"

namespace lu {

// dynamic_cast that treats a wrong type and a null input alike as a broken invariant.
template <typename Target, typename Source>
Target* assert_cast(Source* source) {
  Target* ret = dynamic_cast<Target*>(source);
  LU_ASSERT_AT(ret, 18, "invalid cast: wrong type or null");
  return ret;
}

}  // namespace lu
