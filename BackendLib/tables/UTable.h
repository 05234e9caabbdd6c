#pragma once

#include "uid/UUID.h"

namespace DudizezAzevoz {

// A table of the application's data set; identified by its UID.
class TTable : public TMixinUID {};

}  // namespace DudizezAzevoz
