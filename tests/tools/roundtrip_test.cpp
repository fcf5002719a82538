// Source -> compiled set -> listing -> compiled set must give the same bytes, and the
// disassembler must survive damaged sets.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "asm_test_support.h"
#include "common/le_reader.h"
#include "disassembler.h"
#include "support/test_paths.h"

namespace mv::asmtool::test {
namespace {

using Files = std::map<std::string, mbn::Bytes>;

// Assembles the listing of `files` and checks it gives `files` again; returns the listing.
std::string expect_round_trip(const Files& files) {
  // Only EXPECT, so a failed disassembly still reports the comparisons below instead of stopping
  // the test.
  DisassembleResult listing = disassemble(files);
  EXPECT_TRUE(listing.ok) << listing.error;
  // The listing is handed over as the only file, so it has to contain every script inline to
  // assemble at all.
  AssembleResult again = assemble("listing.mvp", std::map<std::string, std::string>{{"listing.mvp", listing.listing}});
  EXPECT_TRUE(again.ok) << again.error << "\n" << listing.listing;
  // Together with the loop below, this equal count also catches files that appear only after the
  // round trip.
  EXPECT_EQ(again.files.size(), files.size());
  for (const auto& [name, bytes] : files) {
    auto it = again.files.find(name);
    if (it == again.files.end()) {
      ADD_FAILURE() << name << " is missing after the round trip";
      continue;
    }
    // Compares with == inside EXPECT_TRUE, so a mismatch reports the file name and the listing
    // rather than two byte buffers.
    EXPECT_TRUE(it->second == bytes) << name << " differs after the round trip\n" << listing.listing;
  }
  // The listing of the re-assembled set is the same listing.
  EXPECT_EQ(disassemble(again.files).listing, listing.listing);
  return listing.listing;
}

// File loader for assemble(): an empty optional means the file cannot be opened, and binary mode
// passes the bytes through unchanged.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The demo is read from disk through read_file; its listing must keep the SYSTEM_START label at
// depth 0 and bring sub.mvs back as an inline "begin script" block.
TEST(RoundTrip, DemoGame) {
  AssembleResult r = assemble(mv::test::source_root() + "/examples/demo/demo.mvp", read_file);
  ASSERT_TRUE(r.ok) << r.error;
  std::string listing = expect_round_trip(r.files);
  EXPECT_NE(listing.find("label SYSTEM_START block=0 loop=0"), std::string::npos);
  EXPECT_NE(listing.find("begin script \"sub.mvs\""), std::string::npos);
}

// Every statement and every low-level form the listing may contain.
const char* kEveryStatementProject = R"(
title "全部の文"
size 800 600
image_order 3 2 1
sound_order 6 7
frame_thread 1
debug 1
sound 0
resizable 1
window_frame 0
project_value 42
global int counter = -5
global real ratio = 0.25
global text names[2, 3] = "名前"
script "first.mvs"
script "second.mvs"
begin script "inline.mvs"
@77 wait frames = 1
end script
)";

// Covers every operator and compound assignment, every block form with break and continue levels,
// and the low-level forms: raw token lists in braces, text written as x"…", commands given by
// number, unknown_20 and a label with explicit depths.
const char* kFirst = R"(
local int hits[4] = 9
var text message = "a\\b\n\t\"quoted\"'"
var real angle = -1.5e-3
SYSTEM_START:
start:
    counter = counter + 1 * 2 - 3 / 4 % 5
    counter += 1
    counter -= 2
    counter *= 3
    counter /= 4
    counter %= 5
    counter &= 6
    counter |= 7
    counter ^= 8
    ratio = ratio * 2 + counter
    message += str(counter) + #counter + str(ratio)
    counter = num(message) + `message
    hits[counter & 3] = -counter + -(4) + !counter
    if counter == 1 || counter != 2 && counter >= 3 | counter <= 4 ^ counter < 5 & counter > 6
        say "一"
    elif message == "x"
        say "二"
    else if ratio > 0.5
        counter = 70000 + 300 + 5000000000
    else
        goto start
    end
    while counter < 10
        loop counter
            if loop_count == 2
                continue
            end
            if loop_count == 3
                break 2
            end
        end
        continue 1
    end
    loop
        break
    end
    call helper(1, 2.5, "x", counter, ratio, message)
    call helper
    save_blocks file = "s", variable = ref(hits)
    math_function result = ratio, x = pi / 4, sin = 1
    set_display_object name = "a", #4 += 3, y -= ret_int[1], opacity/2 = 128
    set_display_object name = "b", x = {B:1 W:2 +}, y/3 = {I:5}
    block_begin condition = 1, next => 0, end => 0
    block_end
    append_message_text text = x"82a0"
    end_message_block 7
    #200 #3 = 1, #4 = raw(1, 2, 3, 4, 5)
    unknown_20
    label "odd name" block=3 loop=2
    wait frames = key.SPACE + press.A + arg_int[2]
    end_engine restart = 1
)";

// Target of kFirst's calls; its returns sit inside a while, so they lower to gotos to generated
// labels, and tail is a label at the very end of the script.
const char* kSecond = R"(
helper:
    var int local_copy[2] = arg_int[1]
    while 1
        if arg_real[2] > 1.0
            return arg_int[1], arg_real[2], arg_text[3] + "!"
        end
        return
    end
tail:
)";

TEST(RoundTrip, EveryStatement) {
  AssembleResult r = assemble(
      "every.mvp", std::map<std::string, std::string>{
                       {"every.mvp", kEveryStatementProject}, {"first.mvs", kFirst}, {"second.mvs", kSecond}});
  ASSERT_TRUE(r.ok) << r.error;
  std::string listing = expect_round_trip(r.files);
  // The low-level forms came through as written.
  EXPECT_NE(listing.find("#200 #3 = 1, #4 = raw(1, 2, 3, 4, 5)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("@77 wait frames = 1"), std::string::npos);
  EXPECT_NE(listing.find("end_message_block 7"), std::string::npos);
}

// Switches the standard command, error-text and system-value tables off and defines small
// replacements, so the listing has to reproduce custom tables as well.
TEST(RoundTrip, SetWithoutSystemValuesOrStandardTables) {
  const char* project = R"(
commands none
command "only" "a:0:3" "b:1:0"
errno_text 2 "gone"
key_name 0 65
error_texts none
error_text 5 "five %d"
system_values none
global text $3 = "x"
begin script "s"
@1 #0 #0 = 1, #1 = $3 + "y"
end script
)";
  AssembleResult r = assemble("p.mvp", std::map<std::string, std::string>{{"p.mvp", project}});
  ASSERT_TRUE(r.ok) << r.error;
  expect_round_trip(r.files);
}

TEST(Disassembler, RefusesDamagedSetsWithoutCrashing) {
  AssembleResult r = assemble(
      "every.mvp", std::map<std::string, std::string>{
                       {"every.mvp", kEveryStatementProject}, {"first.mvs", kFirst}, {"second.mvs", kSecond}});
  ASSERT_TRUE(r.ok) << r.error;
  for (const auto& [name, bytes] : r.files) {
    for (size_t cut : {size_t(0), size_t(9), size_t(13), bytes.size() / 2, bytes.size() - 1}) {
      if (cut >= bytes.size()) continue;
      Files damaged = r.files;
      damaged[name].resize(cut);
      DisassembleResult d = disassemble(damaged);
      if (!d.ok) {
        EXPECT_NE(d.error.find("mvbin\\"), std::string::npos) << d.error;
      }
    }
    // Counts and lengths far beyond the file.
    Files huge = r.files;
    mbn::Bytes& b = huge[name];
    // Overwrites one little-endian word at a time, at offsets 8 to 36, with 0x7FFFFFFF, the
    // largest positive int32, so any count or length read there reaches far past the file. at + 4
    // <= size keeps each write inside the buffer, and the result is ignored because only a crash
    // fails.
    for (size_t at = 8; at + 4 <= b.size() && at < 40; at += 4) {
      mbn::Bytes saved = b;
      b[at] = b[at + 1] = b[at + 2] = 0xFF;
      b[at + 3] = 0x7F;
      disassemble(huge);
      // Restores the word before moving on, so exactly one word is damaged per disassembly.
      b = saved;
    }
  }
  Files missing = r.files;
  missing.erase("mvbin\\mvl.mbn");
  DisassembleResult d = disassemble(missing);
  EXPECT_FALSE(d.ok);
  // Without the label file the whole set is refused with this exact message.
  EXPECT_EQ(d.error, "missing file mvbin\\mvl.mbn");
}

TEST(Disassembler, SurvivesRandomlyFlippedBytes) {
  AssembleResult r = assemble(
      "every.mvp", std::map<std::string, std::string>{
                       {"every.mvp", kEveryStatementProject}, {"first.mvs", kFirst}, {"second.mvs", kSecond}});
  ASSERT_TRUE(r.ok) << r.error;
  // The fixed seed makes all 120 rounds repeat identically on every run.
  std::mt19937 rng(20261214);
  for (int round = 0; round < 120; ++round) {
    Files damaged = r.files;
    auto it = damaged.begin();
    std::advance(it, rng() % damaged.size());
    // XOR with a value from 1 to 255 always changes the byte. Up to three bytes of one randomly
    // chosen file are flipped, and an empty file is left alone because % size would divide by
    // zero.
    for (int k = 0; k < 3 && !it->second.empty(); ++k) it->second[rng() % it->second.size()] ^= uint8_t(1 + rng() % 255);
    DisassembleResult d = disassemble(damaged);
    // No byte comparison here, because the damage may survive into a listing that is valid but
    // different.
    if (d.ok) {
      // Whatever came out is still a listing the assembler reads or refuses cleanly.
      AssembleResult again = assemble("l.mvp", std::map<std::string, std::string>{{"l.mvp", d.listing}});
      if (!again.ok) {
        EXPECT_FALSE(again.error.empty());
      }
    }
  }
}

TEST(Disassembler, DeeplyNestedExpressionsFallBackToTokens) {
  // Thousands of negations: no infix text (the parser would recurse too deep), exact tokens instead.
  mbn::ExpressionBuilder e;
  // A 1 followed by 5000 R operators, the negation token that "-i" produces in the expression
  // tests.
  e.integer(1);
  for (int i = 0; i < 5000; ++i) e.op('R');
  mbn::CodeBuilder code;
  // Builds a one-script set by hand, because the assembler refuses nesting this deep, as the
  // 300-parenthesis check below shows.
  code.instruction(80, 1, {code.argument(0, e.bytes())});
  mbn::ScriptSetDesc set;
  set.scripts = {{0, "deep"}};
  set.images[0] = {code.code(), code.expressions()};
  Files files = mbn::write_script_set(set);
  // An empty result is the signal that no infix text was produced, so the listing must write the
  // raw tokens and still round-trip.
  EXPECT_TRUE(decompile_expression(e.bytes()).empty());
  expect_round_trip(files);
  AssembleResult deep = assemble_script("wait frames = " + std::string(300, '(') + "1" + std::string(300, ')') + "\n");
  EXPECT_NE(deep.error.find("nested too deeply"), std::string::npos) << deep.error;
}

TEST(Assembler, RefusesGarbageCleanly) {
  std::mt19937 rng(7);
  // Letters from the keywords, operators, brackets, quotes, digits, separators, whitespace and two
  // non-ASCII bytes, so random strings often come close to real statements.
  const std::string alphabet = "ifwhileloopend$[](){}=+-*/%<>!&|^#`\"x\"0123456789.,:; \n\t@abc\x82\xa0";
  for (int round = 0; round < 300; ++round) {
    std::string source;
    // Sources of 0 to 199 characters, so the empty source is tested too.
    size_t n = rng() % 200;
    for (size_t i = 0; i < n; ++i) source += alphabet[rng() % alphabet.size()];
    AssembleResult r = assemble_script(source);
    if (!r.ok) {
      // Any refusal must carry the file:line form, so a garbage source can never give a bare
      // message.
      EXPECT_NE(r.error.find("s0.mvs:"), std::string::npos) << r.error;
    }
  }
}

// The top bytes of the CRCs are 200, 5, 5 and 0, so the order is l3, then l1 and l2 in their input
// order, then l0. Each bucket slot at 12 + 4b holds the index of the first label in that order:
// bucket 0 gives 0, bucket 5 gives 1 and bucket 200 gives 3.
TEST(Writer, LabelTableBucketsByTheTopByteOfTheCrc) {
  std::vector<mbn::LabelDesc> labels(4);
  const uint32_t crcs[] = {0xC8000000, 0x05000001, 0x05000002, 0x00000003};
  for (int i = 0; i < 4; ++i) {
    labels[size_t(i)].name = "l" + std::to_string(i);
    labels[size_t(i)].crc = crcs[i];
  }
  std::vector<mbn::LabelDesc> order = mbn::label_table_order(labels);
  EXPECT_EQ(order[0].name, "l3");
  EXPECT_EQ(order[1].name, "l1");  // stable within a bucket
  EXPECT_EQ(order[2].name, "l2");
  EXPECT_EQ(order[3].name, "l0");
  mbn::Bytes table = mbn::write_label_table(labels);
  auto bucket = [&](int b) { return load_u32(&table[12 + 4 * size_t(b)]); };
  EXPECT_EQ(bucket(0), 0u);
  EXPECT_EQ(bucket(5), 1u);
  EXPECT_EQ(bucket(200), 3u);
}

}  // namespace
}  // namespace mv::asmtool::test
