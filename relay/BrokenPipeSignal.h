#pragma once

namespace dbtap {

// On POSIX systems a send or splice towards a socket whose peer has gone
// raises SIGPIPE for the calling thread unless it is blocked there; the error
// still comes back as EPIPE and ends only that connection. Each relay thread
// calls this once. Windows raises no such signal.
void BlockBrokenPipeSignal();

}  // namespace dbtap
