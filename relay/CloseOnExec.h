#pragma once

namespace dbtap {

// Marks a descriptor close-on-exec, so that no program this process ever
// starts inherits a relay socket (an inherited listener would keep accepting
// on the relay's port after the relay closed it).
void SetCloseOnExec(int fd) noexcept;

}  // namespace dbtap
