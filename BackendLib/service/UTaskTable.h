#pragma once

#include "lu/exception.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// The row of a request's task table that answers the task, or none. A row's Name is compared exactly;
// a name ending in "*" answers every task that starts with the rest ("Drag*": "DragBefore", ...).
template <class Row, std::size_t N>
const Row* FindTaskRow(const Row (&rows)[N], const std::string& task) {
  const auto matches = [&](const Row& row) {
    const std::string_view name = row.Name;
    return name.ends_with('*') ? task.starts_with(name.substr(0, name.size() - 1)) : task == name;
  };
  const Row* found = std::find_if(std::begin(rows), std::end(rows), matches);
  return found == std::end(rows) ? nullptr : found;
}

// The one refusal of a task that its request's table does not hold, for the handlers that have no
// refusal of their own: "Unsupported task: " and the task.
inline lu::exception UnsupportedTask(const std::string& task) { return lu::exception("Unsupported task: " + task); }

}  // namespace DudizezAzevoz
