#pragma once
#include "platform/console/options.hpp"

namespace kel::console {

// Starts the engine as the options say and drives it until `.quit` or the end of the
// input. Returns the exit status; throws when the engine cannot start.
int run_console(const Options& opts);

}  // namespace kel::console
