#pragma once

namespace dbtap {

// Raises this process's soft descriptor limit to its hard limit: every relayed
// connection holds two sockets. Windows has no such limit on sockets.
void RaiseDescriptorLimit();

}  // namespace dbtap
