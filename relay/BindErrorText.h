#pragma once

#include <string>

namespace dbtap {

// The text shown when the listening socket cannot be bound, from the error
// number of the failed call:
//   "Could not bind socket. Address and port are already in use."
//   "Socket Error # N" CR LF "<the system's one-line description of N>"
std::string BindErrorText(int error);

// What the system calls these (one per platform).
bool IsAddressInUse(int error);
std::string ErrorDescription(int error);  // one line, no line break

}  // namespace dbtap
