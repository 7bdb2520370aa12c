/*
 * Runs each unit's start-up in turn: constants, icon clipboard format, GIF formats and instance
 * queries.
 */
#include "controls/ControlLibrary.h"

#include "controls/Clipicon.h"
#include "controls/ZxGIF.h"
#include "controls/ZxInstance.h"
#include "controls/Zxconst.h"

namespace controls {

void InitializeControlLibrary() {
  InitializeZxConst();
  InitializeClipicon();
  InitializeZxGIF();
  ListenForInstanceQueries();
}

}  // namespace controls
