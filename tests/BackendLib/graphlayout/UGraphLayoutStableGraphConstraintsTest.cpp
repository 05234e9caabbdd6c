#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
