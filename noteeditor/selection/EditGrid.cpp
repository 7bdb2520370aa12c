#include "noteeditor/selection/EditGrid.h"

#include "core/DocumentTempoMap.h"

TempoMap DocumentTempoMap(const TNotes* notes) { return notes ? DocumentTempoMap(*notes) : TempoMap(); }
