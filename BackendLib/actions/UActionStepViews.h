#pragma once

// The steps that act on the view shown or open a page: sorting the active view by a header, and
// opening a web address.

#include "actions/UActionStepExpression.h"

#include <string>

namespace DudizezAzevoz {

class TViewSettings;

// Sorts the view by a clicked header: expression 1 gives the header text, expression 2 whether a newly
// chosen header sorts ascending ("True"/"False").
class TActionStepSetLevelSort final : public TActionStepAttributeExpression {
 public:
  TActionStepSetLevelSort();

  // Records the header: clicking the header the view is sorted by again flips the direction; another
  // header is stored with the direction of ascendingText (false unless it reads "true", any case).
  static void ApplyHeader(TViewSettings& settings, const std::string& header, const std::string& ascendingText);
};

// Opens the web address of its first expression; the request that runs the action sends the address to
// the browser.
class TActionStepOpenWebsite final : public TActionStepAttributeExpression {
 public:
  TActionStepOpenWebsite();
};

}  // namespace DudizezAzevoz
