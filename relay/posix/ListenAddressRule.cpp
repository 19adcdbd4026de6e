/*
 * Lets the listener bind while old connections on its port linger in TIME_WAIT; bind errors pass
 * through unchanged.
 */
#include "ListenAddressRule.h"

namespace dbtap {

void ClaimListenAddress(asio::ip::tcp::acceptor& acceptor, asio::error_code& error) {
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
}

int BindFailure(const asio::error_code& error, unsigned short) {
  return error.value();
}

}  // namespace dbtap
