#pragma once

namespace DudizezAzevoz {

// What an engine asks of an item action without knowing the actions folder.
class IActionItem {
 public:
  virtual ~IActionItem() = default;
  // Whether the first step opens a web site.
  virtual bool HasUrlAction() const = 0;
};

}  // namespace DudizezAzevoz
