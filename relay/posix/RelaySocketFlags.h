#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dbtap {

// Where a socket cannot be created or accepted with its flags (no
// SOCK_CLOEXEC / accept4), they take calls of their own: close-on-exec and
// non-blocking. A socket that cannot have them is closed, errno kept.
inline int WithRelaySocketFlags(int socket) {
  if (socket < 0) return socket;
  const int status = ::fcntl(socket, F_GETFL);
  if (status >= 0 && ::fcntl(socket, F_SETFD, FD_CLOEXEC) == 0 &&
      ::fcntl(socket, F_SETFL, status | O_NONBLOCK) == 0)
    return socket;
  const int error = errno;
  ::close(socket);
  errno = error;
  return -1;
}

}  // namespace dbtap
