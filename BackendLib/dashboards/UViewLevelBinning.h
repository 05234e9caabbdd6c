#pragma once

// What the derived attributes of chart levels share with their source attribute.

namespace DudizezAzevoz {

class TAttribute;
class TTableItem;

// The display name and colour palette of source (resolved for derived's table) over to derived; a
// palette change de-initializes derived ("Set palette"). source must not be null (assertion).
void CopyAttributePalette(TAttribute& derived, TTableItem* source);

}  // namespace DudizezAzevoz
