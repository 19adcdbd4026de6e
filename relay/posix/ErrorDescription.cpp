/*
 * Recognizes and describes errno values, using the C library's own text.
 */
#include <cerrno>
#include <cstring>

#include "BindErrorText.h"

namespace dbtap {

bool IsAddressInUse(int error) {
  return error == EADDRINUSE;
}

std::string ErrorDescription(int error) {
  return std::strerror(error);
}

}  // namespace dbtap
