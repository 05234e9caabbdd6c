#pragma once

#include <QFont>

#include <cstdint>

namespace DudizezAzevoz {

// The font a column's values and header are measured in: the default font record's toolkit font,
// sized for the column's font size unless that is the record's own size.
QFont ColumnWidthFont(int32_t fontSize);

}  // namespace DudizezAzevoz
