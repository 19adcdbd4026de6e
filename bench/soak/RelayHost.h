#pragma once

#include <cstdint>

namespace dbtap::soak {

// The relay under test, in its own process so that its memory, threads and
// descriptors can be measured: dbtap's relay with tracing on (every block a
// client sends goes through the tracer into a sink that counts the lines and
// drops them), listening on `port` (0: any free port, printed as
// "port N" on standard output) and forwarding to 127.0.0.1:`target`. SIGTERM
// switches the relay off, which is timed, and ends the process; SIGUSR1
// prints "heap N", the bytes of heap in use.
int RelayHostMain(std::uint16_t port, std::uint16_t target);

}  // namespace dbtap::soak
