/*
 * Keeps one process-wide pointer to the process filter mining; it must be registered before the
 * first fetch, which otherwise fails the assertion.
 */
#include "processmining/settings/UProcessFilterMining.h"

#include "UAssert.h"

namespace DudizezAzevoz {

namespace {

// A function-local static exists at its first use, even during static initialization.
const IProcessFilterMining*& Registered() {
  static const IProcessFilterMining* mining = nullptr;
  return mining;
}

}  // namespace

const IProcessFilterMining& ProcessFilterMining() {
  const IProcessFilterMining* mining = Registered();
  LU_ASSERT_MSG(mining != nullptr, "No process filter mining is registered");
  return *mining;
}

const IProcessFilterMining* RegisterProcessFilterMining(const IProcessFilterMining* mining) {
  const IProcessFilterMining* before = Registered();
  Registered() = mining;
  return before;
}

}  // namespace DudizezAzevoz
