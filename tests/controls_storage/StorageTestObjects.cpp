// The test objects are declared in the header; this file gives them a home for moc.
#include "tests/controls_storage/StorageTestObjects.h"
