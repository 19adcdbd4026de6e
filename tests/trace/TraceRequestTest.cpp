/*
 * Pins down, line by line, the text TraceRequest writes for the bytes of one send. Request,
 * Prepare and Connect build the bytes, Trace runs them into a recording sink, and ExpectTraces
 * compares whole lists of lines, so a missing or additional line fails as well. The cut-off cases
 * count on the layout: integers of 4 bytes, and strings as a length, the data and filler to a
 * multiple of four; a change to a builder moves their offsets. The later tests bring sinks of
 * their own, to see how lines are handed over and what happens when a sink throws.
 */
#include "trace/TraceRequest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/trace/TraceTestSupport.h"

namespace dbtap {
namespace {

using test::Request;
using test::TLines;
using test::Trace;
using test::TRequest;

constexpr std::string_view kSelect = "SELECT 1 FROM RDB$DATABASE";

// Operation 68, transaction handle 5, statement handle 3 and dialect 3 fill bytes 0 to 15; the
// length of the SQL stands at 16 and its text starts at 20. CutOffFields relies on these offsets.
TRequest Prepare(std::string_view sql) {
  return Request().Int(68).Int(5).Int(3).Int(3).String(sql);
}

// Operation 1 is op_connect itself; `operation` is the one the client means to connect for, which
// is traced in a line of its own.
TRequest Connect(std::int32_t operation, std::int32_t architecture) {
  return Request().Int(1).Int(operation).Int(2).Int(architecture).String("C:\\DB\\TEST.GDB").Int(4);
}

// A version byte, then items of tag, length and value: 63 with one byte, 3, is shown as
// sql_dialect=3, and 48 with seven bytes as lc_ctype=WIN1252. That makes 1 + 3 + 9 = 13 bytes.
const std::vector<std::uint8_t> kDpb = {1, 63, 1, 3, 48, 7, 'W', 'I', 'N', '1', '2', '5', '2'};

struct TTraceCase {
  const char* What;
  TRequest Request;
  TLines Lines;
};

// EXPECT_EQ lets the remaining cases run after a failure, and What tells which one failed.
void ExpectTraces(const std::vector<TTraceCase>& cases) {
  for (const TTraceCase& c : cases) EXPECT_EQ(Trace(c.Request), c.Lines) << c.What;
}

TEST(TraceRequest, WorkedExamples) {
  ExpectTraces({
      {"prepare",
       Prepare(kSelect),
       {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3",
        "\tSQL: SELECT 1 FROM RDB$DATABASE"}},
      {"connect",
       Connect(19, 1),
       {"op_connect", "\tconnect for :op_attach", "\tCONNECT_VERSION : 2",
        "\tArchitecture: arch_generic", "\tDataBase: C:\\DB\\TEST.GDB", "\tProtocol to try: 4"}},
      {"attach",
       Request().Int(19).Int(0).String("employee").String(kDpb),
       {"op_attach", "\tDataBase: employee", "\tDPB: sql_dialect=3;lc_ctype=WIN1252;"}},
  });
}

// Operations without details give their name alone, even when fields follow, and a code without a
// name gives its number. The first integer decides: a second request in the same send is not
// traced. Fewer than 4 bytes hold no operation, so only their count is shown.
TEST(TraceRequest, OperationLine) {
  ExpectTraces({
      {"op_void", Request().Int(0), {"op_void"}},
      {"last of the table", Request().Int(0x56), {"op_rollback_retaining"}},
      {"the short name at 74", Request().Int(0x4A), {"op_start_send_and_receiv"}},
      {"untraced op_detach", Request().Int(21).Int(7), {"op_detach"}},
      {"untraced op_exec_immediate",
       Request().Int(64).Int(1).Int(2).String("x"),
       {"op_exec_immediate"}},
      {"untraced op_execute2", Request().Int(76).Int(1).Int(2), {"op_execute2"}},
      {"later protocol, first", Request().Int(87), {"op_update_account_info"}},
      {"later protocol, op_cancel", Request().Int(91).Int(2), {"op_cancel"}},
      {"later protocol, last", Request().Int(115), {"op_att_options"}},
      {"just past the later names", Request().Int(116), {"unknown operation 116"}},
      {"negative code", Request().Int(-1), {"unknown operation -1"}},
      {"lowest code", Request().Int(INT32_MIN), {"unknown operation -2147483648"}},
      {"highest code", Request().Int(INT32_MAX), {"unknown operation 2147483647"}},
      {"only the first request",
       Request().Int(30).Int(9).Int(30).Int(10),
       {"op_commit", "\tTRHandle: 9"}},
      {"nothing", Request(), {"incomplete request (0 bytes)"}},
      {"one byte", Request().Raw("\x13"), {"incomplete request (1 bytes)"}},
      {"three bytes", Request().Int(19).CutTo(3), {"incomplete request (3 bytes)"}},
  });
}

// Some fields are read but get no line: the incarnation 77 of op_info_sql and the object 1234 of
// op_attach. The byte 1 at the end of an info item list ends it and is not shown as an item. Empty
// strings still get their label.
TEST(TraceRequest, DetailsOfTheTwelveOperations) {
  ExpectTraces({
      {"commit with handle -1", Request().Int(30).Int(-1), {"op_commit", "\tTRHandle: -1"}},
      {"rollback", Request().Int(31).Int(12), {"op_rollback", "\tTRHandle: 12"}},
      {"transaction",
       Request().Int(29).Int(1).String("\x03\x09\x02\x06"),
       {"op_transaction", "\tDBHandle: 1",
        "\tItems: isc_tpb_version3;isc_tpb_write;isc_tpb_concurrency;isc_tpb_wait;"}},
      {"info database",
       Request().Int(40).Int(1).Int(0).String("\x0E\x0F\x01").Int(32768),
       {"op_info_database", "\tDBHandle: 1", "\tincarnation: 0",
        "\tItems: isc_info_page_size;isc_info_num_buffers;", "\tbuffer_length: 32768"}},
      {"allocate statement", Request().Int(62).Int(1), {"op_allocate_statement", "\tDBHandle: 1"}},
      {"execute",
       Request().Int(63).Int(3).Int(5).Int(0),
       {"op_execute", "\tSTHandle: 3", "\tTRHandle: 5"}},
      {"fetch", Request().Int(65).Int(3).Int(0), {"op_fetch", "\tSTHandle: 3"}},
      {"info sql hides the incarnation",
       Request().Int(70).Int(3).Int(77).String("\x15\x04\x01"),
       {"op_info_sql", "\tSTHandle: 3",
        "\tItems: isc_info_sql_stmt_delete;isc_info_sql_stmt_select;"}},
      {"attach hides the database object",
       Request().Int(19).Int(1234).String("a.fdb").String(""),
       {"op_attach", "\tDataBase: a.fdb", "\tDPB: "}},
      {"empty SQL",
       Prepare(""),
       {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3", "\tSQL: "}},
      {"negative dialect",
       Request().Int(68).Int(0).Int(0).Int(-3).String("x"),
       {"op_prepare_statement", "\tTRHandle: 0", "\tSTHandle: 0", "\tDialect :-3", "\tSQL: x"}},
  });
}

// The option is compared as a whole and not as a set of bits: 3, which is 1 and 2 together, is
// UNKNOWN.
TEST(TraceRequest, FreeStatementOptions) {
  const std::pair<std::int32_t, const char*> options[] = {
      {1, "DSQL_close"}, {2, "DSQL_drop"}, {4, "DSQL_cancel"},
      {3, "UNKNOWN"},    {0, "UNKNOWN"},   {-1, "UNKNOWN"},
  };
  for (const auto& [option, name] : options) {
    EXPECT_EQ(Trace(Request().Int(67).Int(8).Int(option)),
              (TLines{"op_free_statement", "\tSTHandle: 8", std::string("\tOption: ") + name}))
        << option;
  }
}

TEST(TraceRequest, ConnectNamesOperationAndArchitecture) {
  const struct {
    std::int32_t operation;
    std::int32_t architecture;
    const char* operation_name;
    const char* architecture_name;
  } cases[] = {
      {19, 36, "op_attach", "arch_linux"},
      {20, 40, "op_create", "arch_max"},
      {82, 39, "op_service_attach", "arch_darwin_ppc"},
      {0, 41, "op_void", "arch_darwin_x64"},
      {91, 44, "op_cancel", "arch_winnt_arm64"},
      {116, 0, "unknown operation 116", "unknown architecture 0"},
      {-7, 45, "unknown operation -7", "unknown architecture 45"},
      {19, -1, "op_attach", "unknown architecture -1"},
  };
  for (const auto& c : cases) {
    const TLines lines = Trace(Connect(c.operation, c.architecture));
    // Stops here if lines are missing, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], std::string("\tconnect for :") + c.operation_name);
    EXPECT_EQ(lines[3], std::string("\tArchitecture: ") + c.architecture_name);
  }
}

// The bytes are converted to UTF-8: 0x80 is the euro sign, E2 82 AC, and 0xE9 becomes C3 A9. 0x81
// has no character in Windows-1252 and comes out as U+0081, C2 81. The length 14 is given by hand
// because a view made from the bare literal would already end at the zero, and the cut would go
// untested.
TEST(TraceRequest, ShowsTextInWindows1252AndCutsAtZero) {
  ExpectTraces({
      {"high bytes",
       Prepare("SELECT '\x80\xE9\x81'"),
       {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3",
        "\tSQL: SELECT '\xE2\x82\xAC\xC3\xA9\xC2\x81'"}},
      {"zero byte",
       Prepare(std::string_view("SELECT\0 hidden", 14)),
       {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3", "\tSQL: SELECT"}},
      {"line breaks kept",
       Prepare("SELECT 1\r\nFROM T"),
       {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3",
        "\tSQL: SELECT 1\r\nFROM T"}},
  });
}

// An integer or a string length that is cut gives no line. A string whose length arrived gives a
// line with what there is of the data and the mark " [cut off]", and tracing ends there.
TEST(TraceRequest, CutOffFields) {
  const TRequest prepare = Prepare(kSelect);  // 16 bytes of integers, then the string
  const TLines three = {"op_prepare_statement", "\tTRHandle: 5", "\tSTHandle: 3", "\tDialect :3"};
  // Each call copies the three common lines, so one case cannot add to the next.
  auto with = [&](std::string last) {
    TLines lines = three;
    lines.push_back(std::move(last));
    return lines;
  };
  const TRequest attach = Request().Int(19).Int(0).String("employee").String(kDpb);
  // The offsets follow from the layout. In Prepare, 10 falls inside the statement handle, 18
  // inside the SQL length, and 26 is 20 + 6, just after SELECT. In the attach request the path
  // starts at 12, so 14 leaves "em"; the DPB starts at 24, and 11 of its 13 bytes reach as far as
  // WIN12. In the secret's case the DPB starts at 20, so 22 leaves just the version and the tag:
  // the mask must appear before even the length of the password is known.
  ExpectTraces({
      {"integer cut off gives no line",
       TRequest(prepare).CutTo(10),
       {"op_prepare_statement", "\tTRHandle: 5"}},
      {"string length cut off", TRequest(prepare).CutTo(18), three},
      {"no data arrived", TRequest(prepare).CutTo(20), with("\tSQL:  [cut off]")},
      {"part of the data", TRequest(prepare).CutTo(26), with("\tSQL: SELECT [cut off]")},
      {"data complete, filler missing", TRequest(prepare).CutTo(20 + kSelect.size()),
       with("\tSQL: SELECT 1 FROM RDB$DATABASE")},
      {"length 2^31-1", Request().Int(68).Int(5).Int(3).Int(3).Int(INT32_MAX).Raw("SELECT"),
       with("\tSQL: SELECT [cut off]")},
      {"negative length", Request().Int(68).Int(5).Int(3).Int(3).Int(-4).Raw("SELECT"),
       with("\tSQL: SELECT [cut off]")},
      {"path cut off: the DPB is not read",
       TRequest(attach).CutTo(14),
       {"op_attach", "\tDataBase: em [cut off]"}},
      {"DPB cut off: decoded as far as it arrived",
       TRequest(attach).CutTo(20 + 4 + 11),
       {"op_attach", "\tDataBase: employee", "\tDPB: sql_dialect=3;lc_ctype=WIN12; [cut off]"}},
      {"secret cut off stays masked",
       Request().Int(19).Int(0).String("e").String("\x01\x1D\x06secret").CutTo(22),
       {"op_attach", "\tDataBase: e", "\tDPB: password=********; [cut off]"}},
      {"TPB cut off",
       Request().Int(29).Int(1).Int(8).Raw("\x03\x09"),
       {"op_transaction", "\tDBHandle: 1", "\tItems: isc_tpb_version3;isc_tpb_write; [cut off]"}},
      {"nothing after a cut-off item list",
       Request().Int(40).Int(1).Int(0).Int(1000).Raw("\x0E").Raw(std::string(12, '\0')),
       {"op_info_database", "\tDBHandle: 1", "\tincarnation: 0",
        "\tItems: isc_info_page_size; [cut off]"}},
  });
}

// Every prefix of a request traces as the complete request does, up to the
// field the end falls in; no prefix reads past its end.
TEST(TraceRequest, EveryPrefixIsAPrefixOfTheFullTrace) {
  const TRequest requests[] = {
      Prepare(kSelect),
      Connect(19, 1),
      Request().Int(19).Int(0).String("employee").String(kDpb),
      Request().Int(40).Int(1).Int(0).String("\x0E\x0F\x01").Int(32768),
      Request().Int(70).Int(3).Int(77).String("\x15\x04\x01"),
      Request().Int(67).Int(8).Int(2),
  };
  for (const TRequest& request : requests) {
    const TLines full = Trace(request);
    // Starts at 4 because a shorter send gives the "incomplete request" line, which is not part of
    // the full trace.
    for (std::size_t length = 4; length < request.Bytes().size(); ++length) {
      const TLines cut = Trace(TRequest(request).CutTo(length));
      ASSERT_FALSE(cut.empty());
      // Keeps the indexing of `full` below within its bounds.
      ASSERT_LE(cut.size(), full.size()) << full[0] << " cut to " << length;
      for (std::size_t i = 0; i + 1 < cut.size(); ++i) EXPECT_EQ(cut[i], full[i]);
      const std::string& last = cut.back();
      // The last line equals the full one when the cut falls between fields, inside an integer or
      // in filler. Otherwise the cut lies in a string's data, and the line must carry the mark.
      if (last != full[cut.size() - 1]) {
        EXPECT_TRUE(last.ends_with(" [cut off]"))
            << full[0] << " cut to " << length << ": " << last;
      }
    }
  }
}

// Counts lines, not calls of Append, and throws at line number `throw_at`, counted from 1. The
// line that throws is counted too.
class TThrowingSink : public TLogSink {
 public:
  explicit TThrowingSink(int throw_at) : throw_at_(throw_at) {}
  void Append(std::span<const std::string_view> lines) override {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (++calls_ == throw_at_) throw std::runtime_error("log is gone");
  }
  int calls() const { return calls_; }

 private:
  int throw_at_;
  int calls_ = 0;
};

// The request would give five lines, and the sink fails at the second. A count of exactly 2 shows
// that the exception stayed inside TraceRequest and that nothing was handed over again or
// afterwards. The static_assert only inspects the declaration; its null argument is not evaluated.
TEST(TraceRequest, NeverThrowsAndStopsAtAFailingSink) {
  static_assert(noexcept(TraceRequest(nullptr, 0, std::declval<TLogSink&>())));
  const TRequest prepare = Prepare(kSelect);
  TThrowingSink sink(2);
  TraceRequest(prepare.Bytes().data(), prepare.Bytes().size(), sink);
  EXPECT_EQ(sink.calls(), 2);
}

// A shared log takes the lines of one request in one step, so that they stay
// together; the lines are those of a line-by-line sink, in the same order.
TEST(TraceRequest, HandsTheLinesOfARequestOverTogether) {
  // Makes one group of each Append, copying the views into strings so that the lines can still be
  // compared after the call.
  struct TGroupingSink : TLogSink {
    std::vector<TLines> Groups;
    void Append(std::span<const std::string_view> lines) override {
      Groups.emplace_back(lines.begin(), lines.end());
    }
  };
  // A full trace, one with names that are not in the tables, and one cut after 6 bytes, which
  // leaves the operation's name alone. Each must arrive in a single Append.
  for (const TRequest& request :
       {Prepare(kSelect), Connect(116, 99), Request().Int(68).Int(1).CutTo(6)}) {
    TGroupingSink sink;
    TraceRequest(request.Bytes().data(), request.Bytes().size(), sink);
    ASSERT_EQ(sink.Groups.size(), 1u);
    EXPECT_EQ(sink.Groups[0], Trace(request));
  }
}

// The traces in between take other paths, unknown names and a cut-off field, so anything they left
// behind would show in the repeated first request.
TEST(TraceRequest, KeepsNoStateBetweenCalls) {
  const TLines first = Trace(Prepare(kSelect));
  Trace(Connect(116, 99));
  Trace(Request().Int(68).Int(1).CutTo(6));
  EXPECT_EQ(Trace(Prepare(kSelect)), first);
}

// The size given along with a null pointer is ignored: 16 is reported as 0 bytes and nothing is
// read.
TEST(TraceRequest, NullBytesAreAnEmptySend) {
  test::TRecordingSink sink;
  TraceRequest(nullptr, 16, sink);
  EXPECT_EQ(sink.Lines(), TLines{"incomplete request (0 bytes)"});
}

}  // namespace
}  // namespace dbtap
