// The synthesis window D[0..511] of the MPEG audio polyphase filter bank.
#pragma once

namespace mpeg {

// D[i] for i = 0 to 511 (ISO/IEC 11172-3, Table 3-B.3).
double SynthesisWindow(unsigned i);

}  // namespace mpeg
