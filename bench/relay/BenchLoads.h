#pragma once

#include <cstdint>
#include <vector>

namespace dbtap::bench {

// Client loads against a TBenchServer, directly or through a relay at `port`.
// Each returns its figure, or a negative value when the load failed.

double UploadRate(std::uint16_t port, std::uint64_t bytes);    // bytes per second
double DownloadRate(std::uint16_t port, std::uint64_t bytes);  // bytes per second
// Round-trip times in microseconds of `count` small requests, one at a time.
std::vector<double> PingPongMicros(std::uint16_t port, int count);
// Round trips per second over `connections` connections, each one request at a time.
double ConcurrentPingPongRate(std::uint16_t port, int connections, double seconds);
// Connections per second: connect, one round trip, close; `concurrency` at once.
double ChurnRate(std::uint16_t port, int concurrency, double seconds);

// A blocking loopback connection in echo mode that has made one round trip;
// -1 on failure. Used to hold idle connections.
int OpenIdleConnection(std::uint16_t port);

double Percentile(std::vector<double> values, double fraction);

}  // namespace dbtap::bench
