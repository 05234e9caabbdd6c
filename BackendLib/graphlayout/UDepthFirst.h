#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace DudizezAzevoz {

// Depth first from start over two adjacency lists per node, the first list and then the second,
// each in list order: the order of the recursive walk, with an explicit stack, since a layout
// graph can be one long chain. lists(v, second) gives a node's list; step(v, parent, entry,
// second) names the node to descend into, or none (parent is none at the start). The walk ends
// early once stop() holds.
template <class Lists, class Step, class Stop>
void DepthFirst(int start, Lists&& lists, Step&& step, Stop&& stop) {
  struct TFrame {
    int V;
    std::optional<int> Parent;
    bool Second;
    size_t Pos;
  };
  std::vector<TFrame> stack{{start, std::nullopt, false, 0}};
  while (!stack.empty() && !stop()) {
    TFrame& f = stack.back();
    const auto& list = lists(f.V, f.Second);
    if (f.Pos >= list.size()) {
      if (f.Second) {
        stack.pop_back();
      } else {
        f.Second = true;
        f.Pos = 0;
      }
      continue;
    }
    const int v = f.V;
    const std::optional<int> parent = f.Parent;
    const bool second = f.Second;
    const std::optional<int> next = step(v, parent, list[f.Pos++], second);
    if (next) stack.push_back({*next, v, false, 0});
  }
}

}  // namespace DudizezAzevoz
