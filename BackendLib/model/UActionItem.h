#pragma once

namespace DudizezAzevoz {

class TExpressionString;

// What an engine asks of an item action without knowing the actions folder.
class IActionItem {
 public:
  virtual ~IActionItem() = default;
  // Whether the first step opens a web site.
  virtual bool HasUrlAction() const = 0;
  // The text shown when the pointer rests on what runs the action.
  virtual const TExpressionString& GetHintExpression() = 0;
};

}  // namespace DudizezAzevoz
