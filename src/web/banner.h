// The start-up banner on standard output, ending with "PROGRAM LOG:".
#pragma once

#include <ostream>

namespace densora {

void startupDisplay(long long port, std::ostream& out);

}  // namespace densora
