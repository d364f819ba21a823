#pragma once

namespace qn {

// Registers the package's icon and font resources. Static libraries drop
// resource objects nobody references, so every reader calls this first.
void ensureQnResources();

} // namespace qn
