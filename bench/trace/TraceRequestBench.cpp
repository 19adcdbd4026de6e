// What tracing one send costs on the relay's path: TraceRequest on realistic
// requests, writing to a sink that drops the lines.
//   <build folder>/bench/trace/trace_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/RequestBytes.h"
#include "trace/TraceRequest.h"

namespace {

using dbtap::test::AttachRequest;
using dbtap::test::PrepareRequest;
using dbtap::test::TBytes;
using dbtap::test::TParameterBlock;
using dbtap::test::TRequest;

// Drops the lines, counting their bytes without a lock or an atomic: one
// thread traces here, and the figure is the tracer's own cost.
class TDiscardingSink : public dbtap::TLogSink {
 public:
  void Append(std::span<const std::string_view> lines) override {
    for (const std::string_view text : lines) {
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  std::size_t bytes = 0;
};

// op_prepare_statement with 200 bytes of SQL, then the fields that follow it.
TBytes PrepareStatement() {
  std::string sql =
      "SELECT c.CUST_NO, c.CUSTOMER, c.CONTACT_FIRST, c.CONTACT_LAST, c.PHONE_NO, c.CITY "
      "FROM CUSTOMER c JOIN SALES s ON s.CUST_NO = c.CUST_NO WHERE s.ORDER_STATUS = 'shipped' "
      "ORDER BY c.CUSTOMER";
  sql.resize(200, ' ');
  return PrepareRequest(7, 3, 3, sql).String("\x04\x07\x09\x0b").Int(65535);
}

// op_attach with a 60-byte parameter block: user, password, character set,
// dialect, page buffers, role and a few more.
TBytes Attach() {
  TParameterBlock dpb(1);
  dpb.Text(28, "SYSDBA").Text(29, "masterkey").Text(48, "WIN1252");
  dpb.Raw(std::string_view("\x3f\x01\x03", 3));              // sql_dialect 3
  dpb.Raw(std::string_view("\x05\x04\x4b\x00\x00\x00", 6));  // num_buffers 75
  dpb.Text(60, "RDB$ADMIN");
  dpb.Raw(std::string_view("\x39\x04\x3c\x00\x00\x00", 6));  // connect_timeout 60
  TBytes block = dpb;
  block.resize(60, 0);
  return AttachRequest("/var/lib/firebird/data/employee.fdb", block);
}

TBytes Fetch() {
  return TRequest()
      .Int(dbtap::test::kOpFetch)
      .Int(3)
      .String(std::string_view("\x05\x02\x04\x00\x09\x00", 6))
      .Int(0)
      .Int(200);
}

void Trace(benchmark::State& state, const TBytes& request) {
  TDiscardingSink sink;
  for (auto _ : state) dbtap::TraceRequest(request.data(), request.size(), sink);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
  state.counters["request_bytes"] = static_cast<double>(request.size());
}

void BM_TracePrepareStatement(benchmark::State& state) {
  Trace(state, PrepareStatement());
}
void BM_TraceAttach(benchmark::State& state) {
  Trace(state, Attach());
}
void BM_TraceFetch(benchmark::State& state) {
  Trace(state, Fetch());
}

BENCHMARK(BM_TracePrepareStatement);
BENCHMARK(BM_TraceAttach);
BENCHMARK(BM_TraceFetch);

}  // namespace
