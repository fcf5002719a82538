// The decoded evaluator against the token-by-token one, and the cache's guard against
// expressions whose bytes change under the same address.
#include <gtest/gtest.h>

#include "mbnwriter/mbn_writer.h"
#include "support/expression_differential.h"

namespace mv::test {
namespace {

using mbn::Bytes;
using EB = mbn::ExpressionBuilder;

std::string describe(const std::vector<uint8_t>& e) {
  std::string s;
  char hex[4];
  for (uint8_t b : e) {
    std::snprintf(hex, sizeof hex, "%02x ", b);
    s += hex;
  }
  return s;
}

std::string describe(const EvaluationRecord& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "int %lld real %llx e0 %lld/%llx text %zu '%s' top %u next %u t0 %u depth %d idx %d last %d/%lld prefix %d ref %d "
                "failed %d stop %d errors %zu",
                (long long)r.integer, (unsigned long long)r.real_bits, (long long)r.entry0,
                (unsigned long long)r.entry0_bits, r.text_length, r.text.c_str(), r.top,
                r.next_text, r.text_index0, r.array_depth, r.index_count, r.last_variable, (long long)r.last_element,
                r.prefix, r.reference, r.failed, r.stop, r.errors.size());
  return line;
}

TEST(ExpressionCache, DecodedEvaluationMatchesTokenByTokenOnRandomStreams) {
  EvaluationWorld cached(true), plain(false);
  ExpressionGenerator generator(20261214);
  int mismatches = 0;
  for (int k = 0; k < 20000 && mismatches < 5; ++k) {
    std::vector<uint8_t> e = generator.next();
    int entry = k % 6;
    // The first evaluation decodes, the second finds the decoding in the cache. A failing
    // evaluation may return what the one before left, so both worlds run both passes.
    for (int pass = 0; pass < 2; ++pass) {
      EvaluationRecord want = evaluate_recorded(plain.engine, entry, e.data(), e.size());
      EvaluationRecord got = evaluate_recorded(cached.engine, entry, e.data(), e.size());
      if (got != want) {
        ADD_FAILURE() << "entry " << entry << " pass " << pass << ": " << describe(e) << "\n got  "
                      << describe(got) << "\n want " << describe(want);
        ++mismatches;
        break;
      }
    }
  }
}

TEST(ExpressionCache, RewrittenBytesAtTheSameAddressAreDecodedAgain) {
  EvaluationWorld world(true);
  Engine& engine = world.engine;
  Bytes a = EB().variable(1000).integer(1).op('+').bytes();  // 7 + 1
  Bytes b = EB().variable(1000).integer(5).op('*').bytes();  // 7 * 5, the same length
  ASSERT_EQ(a.size(), b.size());
  std::vector<uint8_t> buffer = a;
  EXPECT_EQ(evaluate_integer(engine, buffer.data(), buffer.size()), 8);
  EXPECT_EQ(evaluate_integer(engine, buffer.data(), buffer.size()), 8);
  buffer.assign(b.begin(), b.end());
  EXPECT_EQ(evaluate_integer(engine, buffer.data(), buffer.size()), 35);
  // A shorter expression at the same address: only the first token.
  EXPECT_EQ(evaluate_integer(engine, buffer.data(), 6), 7);
  EXPECT_EQ(evaluate_integer(engine, buffer.data(), buffer.size()), 35);
}

TEST(ExpressionCache, AnEmptyExpressionAtNoAddressMatchesNoUnusedEntry) {
  // A fresh cache's entries must not pass for the empty expression of an empty buffer.
  EvaluationWorld cached(true), plain(false);
  Bytes seven = EB().integer(7).bytes();
  for (EvaluationWorld* w : {&cached, &plain}) evaluate_recorded(w->engine, 0, seven.data(), seven.size());
  for (int entry = 0; entry < 6; ++entry)
    EXPECT_EQ(evaluate_recorded(cached.engine, entry, nullptr, 0), evaluate_recorded(plain.engine, entry, nullptr, 0));
  EXPECT_EQ(evaluate_integer(cached.engine, nullptr, 0), 7);  // the stack keeps what it held
}

TEST(ExpressionCache, EntriesLeftAboveTheStackMatchTheTokenByTokenOnes) {
  // Real mode pushes only doubles, so integer operators inside an array access read whatever
  // integer an earlier evaluation left in those entries: a fused literal must leave it too.
  EvaluationWorld cached(true), plain(false);
  Bytes sum = EB().integer(100).integer(7).op('+').bytes();
  Bytes stale = EB().integer(0).integer(0).array_open(1003).op('-').op('-').bytes();
  for (EvaluationWorld* w : {&cached, &plain}) evaluate_recorded(w->engine, 0, sum.data(), sum.size());
  EvaluationRecord want = evaluate_recorded(plain.engine, 3, stale.data(), stale.size());
  EXPECT_EQ(want.entry0, 100);  // 107 - 7
  EXPECT_EQ(evaluate_recorded(cached.engine, 3, stale.data(), stale.size()), want);
}

TEST(ExpressionCache, SimpleListsHandOverToTheCheckedPathMidway) {
  // Each starts as a plain integer expression and meets something the fast path leaves alone.
  struct Case {
    Bytes expr;
    int64_t value;
    uint32_t error;  // 0 for none
  };
  const Case cases[] = {
      {EB().integer(2).variable(1001).op('*').bytes(), 4, 0},              // a real variable, truncated
      {EB().integer(1).variable(1002).op('+').bytes(), 1, 160010},        // a text plus a number
      {EB().variable(1000).variable(1002, '`').op('+').bytes(), 19, 0},    // backquote parses " 12.5e1xyz"
      {EB().variable(1000).variable(1200).op('+').bytes(), 7, 108010},     // past the variable table
      {EB().variable(1006).integer(-1).op('*').bytes(), INT64_MIN, 0},     // wraps
      {EB().variable(1000).variable(15).op('-').bytes(), 2, 0},            // a system value
  };
  for (const Case& c : cases) {
    EvaluationWorld cached(true), plain(false);
    EvaluationRecord want = evaluate_recorded(plain.engine, 0, c.expr.data(), c.expr.size());
    EvaluationRecord got = evaluate_recorded(cached.engine, 0, c.expr.data(), c.expr.size());
    EXPECT_EQ(got, want) << describe(c.expr);
    EXPECT_EQ(got.integer, c.value) << describe(c.expr);
    if (c.error)
      EXPECT_EQ(got.errors, std::vector<uint32_t>{c.error}) << describe(c.expr);
    else
      EXPECT_TRUE(got.errors.empty()) << describe(c.expr);
  }
}

}  // namespace
}  // namespace mv::test
