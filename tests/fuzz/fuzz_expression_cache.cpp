// Random token streams through the decoded evaluator and the token-by-token one: every entry
// point must give the same result, state and reports, on a first (decoding) and a second
// (cached) evaluation. Byte 0 picks the entry point; the rest is the expression.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../support/expression_differential.h"
#include "script/expression_cache.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::EvaluationWorld cached(true), plain(false);
  if (size < 1) return 0;
  // An exact-size copy, so that any read past the expression is caught.
  std::vector<uint8_t> body(data + 1, data + size);
  // System values that read the clock or the machine may differ between the two runs.
  std::vector<DecodedToken> tokens;
  decode_expression(body.data(), body.size(), tokens);
  for (const DecodedToken& t : tokens) {
    if ((t.code == 'H' || t.code == 'V' || t.code == 'v') && t.length >= 3) {
      uint32_t number = body[t.operand + 1] | body[t.operand + 2] << 8;
      if (!test::steady_variable(number)) return 0;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    test::EvaluationRecord want = test::evaluate_recorded(plain.engine, data[0], body.data(), body.size());
    test::EvaluationRecord got = test::evaluate_recorded(cached.engine, data[0], body.data(), body.size());
    if (got != want) {
      std::fprintf(stderr, "decoded and token-by-token evaluation differ (entry %d, pass %d)\n", data[0] % 6, pass);
      std::abort();
    }
  }
  return 0;
}
