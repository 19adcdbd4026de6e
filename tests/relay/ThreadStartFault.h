#pragma once

namespace dbtap::test {

// Thread starts of this test program fail on request, as when the system has
// no threads left: after `starts` more successful starts, the next one fails
// with EAGAIN (std::thread then throws std::system_error); later ones succeed
// again.
void FailThreadStartAfter(int starts);

}  // namespace dbtap::test
