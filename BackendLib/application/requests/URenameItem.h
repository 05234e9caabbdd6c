#pragma once

#include <map>
#include <string>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTableItem;

// Renames a table item from the designer's parameters ("newname", "internalname", "linknames",
// "isautorename", "usecustomdisplayname"); a join item renames the attribute it stands for, through
// every join. Answers the JSON array of the union attributes (or, for a union renamed with
// "isautorename" or "usecustomdisplayname", its members) whose names no longer match. A blank new
// display name is refused ("The display name can't be empty."). Not a member of the data set: it keeps
// union and join items in step, which lie above the data set's folder.
std::string RenameItem(TMultiDataSet& dataSet, TTableItem* item, const std::map<std::string, std::string>& params);

}  // namespace DudizezAzevoz
