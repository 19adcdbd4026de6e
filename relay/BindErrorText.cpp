/*
 * Picks the bind failure message; IsAddressInUse is asked first, so that case shows no error
 * number.
 */
#include "BindErrorText.h"

namespace dbtap {

std::string BindErrorText(int error) {
  if (IsAddressInUse(error)) return "Could not bind socket. Address and port are already in use.";
  return "Socket Error # " + std::to_string(error) + "\r\n" + ErrorDescription(error);
}

}  // namespace dbtap
