// Must not compile: a holder that only declares the class would release it without running its
// destructor. The test that builds this file passes when the compiler refuses it for that reason.
#include "core/TPtr.h"

class TOnlyDeclared;

void ReleaseOnlyDeclared(TPtr<TOnlyDeclared>& held) { held.Reset(); }
