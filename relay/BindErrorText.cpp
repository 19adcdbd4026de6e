#include "BindErrorText.h"

#include <cerrno>
#include <cstring>

namespace dbtap {

std::string BindErrorText(int error) {
  if (error == EADDRINUSE) return "Could not bind socket. Address and port are already in use.";
  return "Socket Error # " + std::to_string(error) + "\r\n" + std::strerror(error);
}

}  // namespace dbtap
