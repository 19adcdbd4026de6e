// What tracing one send costs on the relay's path: TraceRequest on realistic
// requests, writing to a sink that drops the lines.
//   <build folder>/bench/trace/trace_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TraceRequest.h"

namespace {

class TDiscardingSink : public dbtap::TLogSink {
 public:
  void AppendLogLine(std::string_view text) override {
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  std::size_t bytes = 0;
};

using TBytes = std::vector<std::uint8_t>;

void Int(TBytes& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

void String(TBytes& out, std::string_view data) {
  Int(out, static_cast<std::int32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + (4 - data.size() % 4) % 4, 0);
}

// op_prepare_statement with 200 bytes of SQL, then the fields that follow it.
TBytes PrepareRequest() {
  std::string sql =
      "SELECT c.CUST_NO, c.CUSTOMER, c.CONTACT_FIRST, c.CONTACT_LAST, c.PHONE_NO, c.CITY "
      "FROM CUSTOMER c JOIN SALES s ON s.CUST_NO = c.CUST_NO WHERE s.ORDER_STATUS = 'shipped' "
      "ORDER BY c.CUSTOMER";
  sql.resize(200, ' ');
  TBytes out;
  for (const std::int32_t field : {68, 7, 3, 3}) Int(out, field);
  String(out, sql);
  String(out, "\x04\x07\x09\x0b");
  Int(out, 65535);
  return out;
}

// op_attach with a 60-byte parameter block: user, password, character set,
// dialect, page buffers, role and a few more.
TBytes AttachRequest() {
  std::string dpb = "\x01";
  auto text = [&](char code, std::string_view value) {
    dpb += code;
    dpb += static_cast<char>(value.size());
    dpb += value;
  };
  text(28, "SYSDBA");
  text(29, "masterkey");
  text(48, "WIN1252");
  dpb += std::string("\x3f\x01\x03", 3);              // sql_dialect 3
  dpb += std::string("\x05\x04\x4b\x00\x00\x00", 6);  // num_buffers 75
  text(60, "RDB$ADMIN");
  dpb += std::string("\x39\x04\x3c\x00\x00\x00", 6);  // connect_timeout 60
  dpb.resize(60, '\0');
  TBytes out;
  Int(out, 19);
  Int(out, 0);
  String(out, "/var/lib/firebird/data/employee.fdb");
  String(out, dpb);
  return out;
}

TBytes FetchRequest() {
  TBytes out;
  Int(out, 65);
  Int(out, 3);
  String(out, std::string_view("\x05\x02\x04\x00\x09\x00", 6));
  Int(out, 0);
  Int(out, 200);
  return out;
}

void Trace(benchmark::State& state, const TBytes& request) {
  TDiscardingSink sink;
  for (auto _ : state) dbtap::TraceRequest(request.data(), request.size(), sink);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
  state.counters["request_bytes"] = static_cast<double>(request.size());
}

void BM_TracePrepareStatement(benchmark::State& state) {
  Trace(state, PrepareRequest());
}
void BM_TraceAttach(benchmark::State& state) {
  Trace(state, AttachRequest());
}
void BM_TraceFetch(benchmark::State& state) {
  Trace(state, FetchRequest());
}

BENCHMARK(BM_TracePrepareStatement);
BENCHMARK(BM_TraceAttach);
BENCHMARK(BM_TraceFetch);

}  // namespace
