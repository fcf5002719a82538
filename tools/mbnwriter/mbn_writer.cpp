// The compiled-file writer: every file of a script set, written from plain descriptions.
#include "mbn_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/crc32.h"
#include "common/script_key.h"

namespace mv::mbn {
namespace {

// All multi-byte values in these files are little-endian, lowest byte first.
void put_u8(Bytes& b, uint8_t v) { b.push_back(v); }
void put_u16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Texts are NUL-terminated here; put_text alone writes the bytes with no terminator, for fields
// preceded by a length instead.
void put_cstring(Bytes& b, const std::string& s) {
  put_text(b, s);
  b.push_back(0);
}
void put_f64(Bytes& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  put_u64(b, bits);
}

void token(Bytes& b, char code, const Bytes& operand) {
  b.push_back(uint8_t(code));
  put_u16(b, uint16_t(operand.size()));
  b.insert(b.end(), operand.begin(), operand.end());
}

// Byte i of a section is XORed with key[i % 4], with i counted from the section's own start, so
// each section starts at key[0]; XORing again with the same key gives back the plain bytes.
void scramble(Bytes& out, const Bytes& section, const std::array<uint8_t, 4>& key) {
  for (size_t i = 0; i < section.size(); ++i) out.push_back(uint8_t(section[i] ^ key[i % 4]));
}

// 12 bytes in the same order CodeBuilder::instruction writes them: id, unused, type, op, length,
// offset.
void put_record(Bytes& b, const ArgumentRecord& r) {
  put_u8(b, r.id);
  put_u8(b, r.unused);
  put_u8(b, r.expression_type);
  put_u8(b, r.op);
  put_u32(b, r.length);
  put_u32(b, r.offset);
}

}  // namespace

// Layout: 8 zero bytes, the command count, 4 zero bytes, then each command's name, argument count
// and per-argument name and two class bytes, then the error texts and the 256 key name bytes.
Bytes write_command_table(const CommandTableDesc& desc) {
  Bytes b;
  put_zeros(b, 8);
  put_u32(b, uint32_t(desc.commands.size()));
  put_zeros(b, 4);
  for (const CommandDesc& c : desc.commands) {
    put_cstring(b, c.name);
    put_u8(b, uint8_t(c.arguments.size()));
    for (const ArgumentDesc& a : c.arguments) {
      put_cstring(b, a.name);
      put_u8(b, a.evaluation_class);
      put_u8(b, a.range_class);
    }
  }
  // Exactly 37 texts are written: missing ones become a lone NUL and any beyond 37 are dropped.
  for (size_t i = 0; i < 37; ++i) put_cstring(b, i < desc.errno_texts.size() ? desc.errno_texts[i] : std::string());
  b.insert(b.end(), desc.key_names.begin(), desc.key_names.end());
  return b;
}

// A 16-byte header: 4 zero bytes, then version, highest variable and project value.
Bytes write_script_header(const HeaderDesc& desc) {
  Bytes b;
  put_zeros(b, 4);
  put_u32(b, desc.version);
  put_u32(b, uint32_t(desc.highest_variable));
  put_u32(b, uint32_t(desc.project_value));
  return b;
}

Bytes write_script_list(const std::vector<ScriptListEntry>& scripts) {
  Bytes b;
  put_zeros(b, 8);
  put_u32(b, uint32_t(scripts.size()));
  // Each entry: number, name length, name bytes with no terminator, then 16 zero bytes.
  for (const ScriptListEntry& e : scripts) {
    put_u32(b, uint32_t(e.number));
    put_u32(b, uint32_t(e.file_name.size()));
    put_text(b, e.file_name);
    put_zeros(b, 16);
  }
  return b;
}

// Same width choice as the tokens elsewhere: the value is narrowed to the chosen signed width
// before its bits are stored, so -2 becomes the single byte 0xFE.
ExpressionBuilder& ExpressionBuilder::integer(int64_t v) {
  Bytes operand;
  if (v >= INT8_MIN && v <= INT8_MAX) {
    put_u8(operand, uint8_t(int8_t(v)));
    token(bytes_, 'B', operand);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    put_u16(operand, uint16_t(int16_t(v)));
    token(bytes_, 'W', operand);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    put_u32(operand, uint32_t(int32_t(v)));
    token(bytes_, 'I', operand);
  } else {
    put_u64(operand, uint64_t(v));
    token(bytes_, 'L', operand);
  }
  return *this;
}

ExpressionBuilder& ExpressionBuilder::real(double v) {
  Bytes operand;
  put_f64(operand, v);
  token(bytes_, 'F', operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::text(const std::string& text) {
  // The evaluator copies double-byte characters whole, so only single bytes get escapes. The
  // delimiter is a byte that occurs nowhere in the body, trail bytes included.
  Bytes body;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    // A lead byte takes the next byte whole; a lead byte at the very end has no partner and falls
    // through to the single-byte branches.
    if (is_lead_byte(c) && i + 1 < text.size()) {
      body.push_back(c);
      body.push_back(uint8_t(text[++i]));
    } else if (c == '\\') {
      body.push_back('\\');
      body.push_back('\\');
    } else if (c == '\n') {
      body.push_back('\\');
      body.push_back('n');
    } else if (c == '\t') {
      body.push_back('\\');
      body.push_back('t');
    } else {
      body.push_back(c);
    }
  }
  static const char kPreferred[] = "\"'|`~^#";
  // Zero means none chosen yet, which is what stops both loops once a delimiter is found.
  uint8_t delimiter = 0;
  for (const char* p = kPreferred; *p && !delimiter; ++p)
    if (std::find(body.begin(), body.end(), uint8_t(*p)) == body.end()) delimiter = uint8_t(*p);
  // Reached only when every preferred byte occurs in the body; takes the lowest unused byte from 1
  // upward, skipping backslash because it starts escapes.
  for (int c = 1; c < 128 && !delimiter; ++c)
    if (c != '\\' && std::find(body.begin(), body.end(), uint8_t(c)) == body.end()) delimiter = uint8_t(c);
  Bytes operand;
  operand.push_back(delimiter);
  operand.insert(operand.end(), body.begin(), body.end());
  operand.push_back(delimiter);
  token(bytes_, 'M', operand);
  return *this;
}

static Bytes variable_operand(uint16_t number, uint8_t prefix) {
  Bytes operand;
  put_u8(operand, prefix);
  put_u16(operand, number);
  return operand;
}

ExpressionBuilder& ExpressionBuilder::variable(uint16_t number, uint8_t prefix) {
  token(bytes_, 'H', variable_operand(number, prefix));
  return *this;
}
ExpressionBuilder& ExpressionBuilder::array_open(uint16_t number, uint8_t prefix) {
  token(bytes_, 'V', variable_operand(number, prefix));
  return *this;
}
ExpressionBuilder& ExpressionBuilder::reference(uint16_t number, uint8_t prefix) {
  token(bytes_, 'v', variable_operand(number, prefix));
  return *this;
}
ExpressionBuilder& ExpressionBuilder::op(char code) {
  token(bytes_, code, {});
  return *this;
}
ExpressionBuilder& ExpressionBuilder::raw(char code, const Bytes& operand) {
  token(bytes_, code, operand);
  return *this;
}

uint32_t CodeBuilder::add_expression(const Bytes& expression) {
  uint32_t offset = uint32_t(expressions_.size());
  expressions_.insert(expressions_.end(), expression.begin(), expression.end());
  return offset;
}

ArgumentRecord CodeBuilder::argument(uint8_t id, const Bytes& expression, uint8_t expression_type, uint8_t op) {
  ArgumentRecord r;
  r.id = id;
  r.expression_type = expression_type;
  r.op = op;
  r.length = uint32_t(expression.size());
  r.offset = add_expression(expression);
  return r;
}

uint32_t CodeBuilder::instruction(uint8_t opcode, uint32_t line, const std::vector<ArgumentRecord>& arguments) {
  // The position is read before appending, so the returned value is where this instruction's
  // opcode sits.
  uint32_t at = position();
  put_u8(code_, opcode);
  put_u8(code_, uint8_t(arguments.size()));
  put_u32(code_, line);
  for (const ArgumentRecord& r : arguments) put_record(code_, r);
  return at;
}

uint32_t CodeBuilder::message_instruction(uint32_t line, uint32_t operand) {
  uint32_t at = position();
  put_u8(code_, 56);
  put_u8(code_, 0);
  put_u32(code_, line);
  put_u32(code_, operand);
  return at;
}

void CodeBuilder::patch_argument_length(uint32_t position, int index, uint32_t value) {
  size_t at = size_t(position) + 6 + 12 * size_t(index) + 4;
  // Negative indexes and records past the end of the code leave the code unchanged.
  if (index < 0 || at + 4 > code_.size()) return;
  for (int i = 0; i < 4; ++i) code_[at + i] = uint8_t(value >> (8 * i));
}

Bytes write_script_image(const Bytes& code, const Bytes& expressions) {
  // The plain overload scrambles with script_key().
  return write_script_image(code, expressions, script_key());
}

// A 32-byte header (8 zero bytes, both section sizes, 16 zero bytes) precedes the scrambled code
// and then the scrambled expressions; the sizes are those of the plain sections.
Bytes write_script_image(const Bytes& code, const Bytes& expressions, const std::array<uint8_t, 4>& key) {
  Bytes b;
  put_zeros(b, 8);
  put_u32(b, uint32_t(code.size()));
  put_u32(b, uint32_t(expressions.size()));
  put_zeros(b, 16);
  scramble(b, code, key);
  scramble(b, expressions, key);
  return b;
}

// An explicit crc overrides the name's CRC-32, so two names can be given the same bucket or the
// same value.
static uint32_t label_crc(const LabelDesc& l) { return l.crc ? *l.crc : crc32(l.name); }

std::vector<LabelDesc> label_table_order(const std::vector<LabelDesc>& labels) {
  std::vector<LabelDesc> sorted = labels;
  // Sorted only by the top byte; stable_sort keeps labels with equal top bytes in their given
  // order, which label indexes rely on.
  std::stable_sort(sorted.begin(), sorted.end(), [](const LabelDesc& a, const LabelDesc& b) {
    return (label_crc(a) >> 24) < (label_crc(b) >> 24);
  });
  return sorted;
}

Bytes write_label_table(const std::vector<LabelDesc>& labels) {
  std::vector<LabelDesc> sorted = label_table_order(labels);
  Bytes b;
  put_zeros(b, 8);
  put_u32(b, uint32_t(sorted.size()));
  // Entry k: the index of the first label whose top byte is k or more (an empty bucket points
  // at the next one, so a scan from it finds nothing of its own).
  size_t index = 0;
  // Entry k is the first index whose top byte is k or more. With sorted top bytes 3, 3, 7, entries
  // 0 to 3 are 0, entries 4 to 7 are 2, and 8 to 255 are 3; entry k + 1 minus entry k is bucket
  // k's size.
  for (uint32_t bucket = 0; bucket < 256; ++bucket) {
    while (index < sorted.size() && (label_crc(sorted[index]) >> 24) < bucket) ++index;
    put_u32(b, uint32_t(index));
  }
  for (const LabelDesc& l : sorted) {
    // Each record: name length byte, name bytes, CRC, code position, script number and the two
    // depth bytes.
    put_u8(b, uint8_t(l.name.size()));
    put_text(b, l.name.substr(0, 255));
    put_u32(b, label_crc(l));
    put_u32(b, l.code_position);
    put_u16(b, l.script);
    put_u8(b, l.block_depth);
    put_u8(b, l.loop_depth);
  }
  return b;
}

Bytes write_declarations(const std::vector<DeclarationDesc>& declarations) {
  Bytes b;
  put_zeros(b, 8);
  // The declaration count is written as 16 bits here, unlike the 32-bit counts in the other files.
  put_u16(b, uint16_t(declarations.size()));
  for (const DeclarationDesc& d : declarations) {
    put_u8(b, d.kind);
    put_u16(b, d.script);
    put_u16(b, d.variable);
    put_u8(b, d.type);
    put_u8(b, uint8_t(d.sizes.size()));
    for (uint32_t s : d.sizes) put_u32(b, s);
    // Only types 1, 2 and 3 write an initial value; for any other type the record ends after its
    // sizes.
    if (d.type == 1) {
      put_u64(b, uint64_t(d.integer_value));
    } else if (d.type == 2) {
      put_f64(b, d.real_value);
    } else if (d.type == 3) {
      // A text value is a 16-bit length followed by the encoded expression bytes.
      put_u16(b, uint16_t(d.text_expression.size()));
      b.insert(b.end(), d.text_expression.begin(), d.text_expression.end());
    }
  }
  return b;
}

Bytes write_error_texts(const std::vector<ErrorTextDesc>& texts) {
  Bytes b;
  put_zeros(b, 8);
  put_u32(b, uint32_t(texts.size()));
  put_zeros(b, 4);
  for (const ErrorTextDesc& t : texts) {
    put_u32(b, t.number);
    put_cstring(b, t.text);
  }
  return b;
}

// Layout: 20 zero bytes, width, height, the 8-byte image and 4-byte sound search orders, five
// 32-bit settings, 4 zero bytes, then a 16-bit title length and the title with no terminator.
Bytes write_config(const ConfigDesc& desc) {
  Bytes b;
  put_zeros(b, 20);
  put_u32(b, uint32_t(desc.width));
  put_u32(b, uint32_t(desc.height));
  b.insert(b.end(), desc.image_search_order.begin(), desc.image_search_order.end());
  b.insert(b.end(), desc.sound_search_order.begin(), desc.sound_search_order.end());
  put_u32(b, uint32_t(desc.frame_thread_mode));
  put_u32(b, uint32_t(desc.debug_mode));
  put_u32(b, uint32_t(desc.sound_enabled));
  put_u32(b, uint32_t(desc.resizable_frame));
  put_u32(b, uint32_t(desc.window_frame));
  put_zeros(b, 4);
  put_u16(b, uint16_t(desc.title.size()));
  put_text(b, desc.title);
  return b;
}

std::string script_image_name(int script) {
  char name[32];
  // Zero-padded to five digits: script 3 gives "mvbin\mvt00003.mbn"; the backslash is part of the
  // name string, not a path separator on the host.
  std::snprintf(name, sizeof name, "mvbin\\mvt%05d.mbn", script);
  return name;
}

std::map<std::string, Bytes> write_script_set(const ScriptSetDesc& desc) {
  // Keys are file names, so iterating the result visits files in name order, not in the order
  // written here; every image uses the default script key.
  std::map<std::string, Bytes> files;
  files["mvbin\\mvc.mbn"] = write_command_table(desc.commands);
  files["mvbin\\mvt.mbn"] = write_script_header(desc.header);
  files["mvbin\\mvt_list.mbn"] = write_script_list(desc.scripts);
  for (const auto& [number, sections] : desc.images)
    files[script_image_name(number)] = write_script_image(sections.first, sections.second);
  files["mvbin\\mvl.mbn"] = write_label_table(desc.labels);
  files["mvbin\\mvv.mbn"] = write_declarations(desc.declarations);
  files["mvbin\\mve.mbn"] = write_error_texts(desc.error_texts);
  files["mvbin\\mvcfg.mbn"] = write_config(desc.config);
  return files;
}

}  // namespace mv::mbn
