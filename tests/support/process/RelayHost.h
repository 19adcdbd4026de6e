#pragma once

#include <optional>

namespace dbtap::process {

// The relay under test, in a process of its own so that its memory, threads,
// descriptors and CPU time can be measured: dbtap's relay with tracing on
// (every block a client sends goes through the tracer into a sink that counts
// the lines and drops them). A program that hosts it hands its arguments here
// first; when they are
//   relay-host PORT TARGET [splice|copy]
// this listens on loopback PORT (0: any free port), prints "port N", forwards
// to 127.0.0.1:TARGET (copying replies instead of splicing them with "copy")
// until SIGTERM or SIGINT switch the relay off, which is timed, and returns
// the exit status. SIGUSR1 prints "heap N", the bytes of heap in use. Any
// other arguments: nothing, for the program to go on.
std::optional<int> RunAsRelayHost(int argc, char** argv);

}  // namespace dbtap::process
