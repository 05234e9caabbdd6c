#include "UInstallLayout.h"

#include "lu/lock_guarded.h"

#include <mutex>

namespace DudizezAzevoz {

namespace {

std::mutex LayoutMutex;
std::unique_ptr<TInstallLayout> Layout;

}  // namespace

void SetInstallLayout(std::unique_ptr<TInstallLayout> layout) {
  std::unique_ptr<TInstallLayout> previous;
  lu::lock_guard guard(LayoutMutex);
  previous = std::move(Layout);
  Layout = std::move(layout);
}

TInstallLayout GetInstallLayout() {
  lu::lock_guard guard(LayoutMutex);
  return Layout ? *Layout : TInstallLayout{};
}

}  // namespace DudizezAzevoz
