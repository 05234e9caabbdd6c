#pragma once

namespace DudizezAzevoz {

class TTable;
class TTableItem;

// An attribute moves only inside its own table's tree: dropped onto another table's list it fails with
// the hint to move it to the other table instead.
void CheckDropTable(const TTableItem& from, const TTable& table);

}  // namespace DudizezAzevoz
