/*
 * Builds projects in memory for the assembler tests and reads assembled script images back as
 * instruction lists. assemble_script wraps scripts in a generated project file. decode_script
 * unmasks a script image's code and expression areas with the script key and walks the
 * instructions, passing each expression to token_text. describe then flattens the instructions
 * into one string that tests can compare.
 */
#include "asm_test_support.h"

#include "common/le_reader.h"
#include "common/script_key.h"
#include "disassembler.h"
#include "expression_compiler.h"

namespace mv::asmtool::test {

AssembleResult assemble_script(const std::string& script, const std::vector<std::string>& extra) {
  std::map<std::string, std::string> sources;
  std::string project = "title \"t\"\nscript \"s0.mvs\"\n";
  sources["s0.mvs"] = script;
  // Extra scripts become s1.mvs, s2.mvs and so on, and are listed in the project after s0.mvs in
  // the order given.
  for (size_t i = 0; i < extra.size(); ++i) {
    std::string name = "s" + std::to_string(i + 1) + ".mvs";
    project += "script \"" + name + "\"\n";
    sources[name] = extra[i];
  }
  sources["p.mvp"] = project;
  return assemble("p.mvp", sources);
}

std::string token_text(const mbn::Bytes& e) {
  std::string s;
  size_t i = 0;
  // Each token is a type byte, a 16-bit little-endian payload length and the payload. A token
  // whose payload runs past the end stops the walk, and the text so far gets a truncated marker.
  while (i + 3 <= e.size()) {
    size_t n = size_t(e[i + 1] | e[i + 2] << 8);
    if (i + 3 + n > e.size()) return s + " <truncated>";
    mbn::Bytes one(e.begin() + i, e.begin() + i + 3 + n);
    if (!s.empty()) s += ' ';
    if (e[i] == 'M') {
      std::optional<std::string> text = decode_text_literal(e.data() + i + 3, n);
      s += text ? "M'" + *text + "'" : "M<bad>";
    } else {
      bool ok;
      s += format_raw_tokens(one, ok);
    }
    i += 3 + n;
  }
  return s;
}

std::vector<Ins> decode_script(const std::map<std::string, mbn::Bytes>& files, int number) {
  const mbn::Bytes& b = files.at(mbn::script_image_name(number));
  // The image header holds the code length at offset 8 and the expression length at 12. Code
  // starts at byte 32 and expressions follow directly after it. Both areas are XORed with the
  // 4-byte key, each starting from key byte 0.
  uint32_t c = load_u32(&b[8]), e = load_u32(&b[12]);
  std::array<uint8_t, 4> key = script_key();
  mbn::Bytes code(b.begin() + 32, b.begin() + 32 + c), exprs(b.begin() + 32 + c, b.begin() + 32 + c + e);
  for (size_t i = 0; i < code.size(); ++i) code[i] ^= key[i % 4];
  for (size_t i = 0; i < exprs.size(); ++i) exprs[i] ^= key[i % 4];
  std::vector<Ins> out;
  size_t pos = 0;
  while (pos < code.size()) {
    Ins in;
    in.position = uint32_t(pos);
    in.opcode = code[pos];
    in.line = load_u32(&code[pos + 2]);
    int n = code[pos + 1];
    // Opcode 56 is a fixed 10 bytes with no records. Every other instruction has a 6-byte head
    // (opcode, record count, 4-byte line) and then 12 bytes per record.
    if (in.opcode == 56) {
      pos += 10;
    } else {
      for (int k = 0; k < n; ++k) {
        const uint8_t* p = &code[pos + 6 + 12 * k];
        // Record bytes: id at 0, type at 2, op at 3, a 32-bit length at 4 and, for typed records,
        // a 32-bit expression offset at 8. Type 0 records carry no expression.
        Rec r{p[0], p[2], p[3], load_u32(p + 4), ""};
        if (r.type != 0) {
          uint32_t off = load_u32(p + 8);
          r.tokens = token_text(mbn::Bytes(exprs.begin() + off, exprs.begin() + off + r.length));
          // For opcode 84 the expression bytes are kept as they are instead of being formatted as
          // tokens.
          if (in.opcode == 84) r.tokens = std::string(exprs.begin() + off, exprs.begin() + off + r.length);
        }
        in.records.push_back(r);
      }
      pos += 6 + 12 * size_t(n);
    }
    out.push_back(in);
  }
  return out;
}

std::string describe(const std::vector<Ins>& code) {
  std::string s;
  for (const Ins& in : code) {
    if (!s.empty()) s += " ";
    s += std::to_string(in.opcode) + "(";
    for (size_t k = 0; k < in.records.size(); ++k) {
      const Rec& r = in.records[k];
      if (k) s += " ";
      if (r.type == 0) {
        s += std::to_string(r.id) + "@" + std::to_string(r.length);
      } else {
        s += std::to_string(r.id) + ":" + std::to_string(r.type) + (r.op ? ":op" + std::to_string(r.op) : "") + "[" +
             r.tokens + "]";
      }
    }
    s += ")";
  }
  return s;
}

}  // namespace mv::asmtool::test
