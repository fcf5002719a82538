// The compiled-file writer: each routine lays out one file exactly as the engine's loader reads it.
#include "mbn_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/crc32.h"
#include "common/script_key.h"

namespace mv::mbn {
namespace {

void put_u8(Bytes& b, uint8_t v) { b.push_back(v); }
void put_u16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_i32(Bytes& b, int32_t v) { put_u32(b, uint32_t(v)); }
void put_u64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_f64(Bytes& b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_u64(b, bits);
}
void put_zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void put_cstring(Bytes& b, const std::string& s) {
  put_text(b, s);
  b.push_back(0);
}

void token(Bytes& b, char code, const Bytes& operand) {
  put_u8(b, uint8_t(code));
  put_u16(b, uint16_t(operand.size()));
  b.insert(b.end(), operand.begin(), operand.end());
}

Bytes variable_operand(uint16_t number, uint8_t prefix) {
  Bytes operand;
  put_u8(operand, prefix);
  put_u16(operand, number);
  return operand;
}

uint32_t label_crc(const LabelDesc& label) { return label.crc ? *label.crc : crc32(label.name); }

}  // namespace

// ---- Command table ----

Bytes write_command_table(const CommandTableDesc& desc) {
  Bytes b;
  put_zeros(b, 8);
  put_i32(b, int32_t(desc.commands.size()));
  put_zeros(b, 4);
  for (const CommandDesc& command : desc.commands) {
    put_cstring(b, command.name);
    put_u8(b, uint8_t(command.arguments.size()));
    for (const ArgumentDesc& argument : command.arguments) {
      put_cstring(b, argument.name);
      put_u8(b, argument.evaluation_class);
      put_u8(b, argument.range_class);
    }
  }
  for (size_t i = 0; i < 37; ++i) put_cstring(b, i < desc.errno_texts.size() ? desc.errno_texts[i] : std::string());
  b.insert(b.end(), desc.key_names.begin(), desc.key_names.end());
  return b;
}

// ---- Script set header and script list ----

Bytes write_script_header(const HeaderDesc& desc) {
  Bytes b;
  put_zeros(b, 4);
  put_u32(b, desc.version);
  put_i32(b, desc.highest_variable);
  put_i32(b, desc.project_value);
  return b;
}

Bytes write_script_list(const std::vector<ScriptListEntry>& scripts) {
  Bytes b;
  put_zeros(b, 8);
  put_i32(b, int32_t(scripts.size()));
  for (const ScriptListEntry& entry : scripts) {
    put_i32(b, entry.number);
    put_i32(b, int32_t(entry.file_name.size()));
    put_text(b, entry.file_name);
    put_zeros(b, 16);
  }
  return b;
}

// ---- Expressions ----

ExpressionBuilder& ExpressionBuilder::integer(int64_t v) {
  Bytes operand;
  char code;
  if (v >= INT8_MIN && v <= INT8_MAX) {
    code = 'B';
    put_u8(operand, uint8_t(int8_t(v)));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    code = 'W';
    put_u16(operand, uint16_t(int16_t(v)));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    code = 'I';
    put_u32(operand, uint32_t(int32_t(v)));
  } else {
    code = 'L';
    put_u64(operand, uint64_t(v));
  }
  token(bytes_, code, operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::real(double v) {
  Bytes operand;
  put_f64(operand, v);
  token(bytes_, 'F', operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::text(const std::string& text) {
  // Escape backslash, line feed and tab; double-byte characters go through as they stand (a
  // trail byte may be a backslash, and the reader copies the pair without looking at it).
  Bytes body;
  for (size_t i = 0; i < text.size();) {
    size_t len = char_length_at(text, i);
    uint8_t c = uint8_t(text[i]);
    if (len == 2) {
      body.push_back(c);
      body.push_back(uint8_t(text[i + 1]));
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
    i += len;
  }
  // A delimiter that occurs nowhere in the body, not even as a trail byte: printable ASCII
  // first, then the other single-byte values (never a lead byte or the backslash).
  bool used[256] = {};
  for (uint8_t c : body) used[c] = true;
  uint8_t delimiter = '"';
  for (int pass = 0, found = 0; pass < 2 && !found; ++pass) {
    for (int c = 1; c < 256; ++c) {
      bool printable = c >= 0x21 && c <= 0x7E;
      if ((pass == 0) != printable || c == '\\' || is_lead_byte(uint8_t(c)) || used[c]) continue;
      delimiter = uint8_t(c);
      found = 1;
      break;
    }
  }
  Bytes operand;
  operand.push_back(delimiter);
  operand.insert(operand.end(), body.begin(), body.end());
  operand.push_back(delimiter);
  token(bytes_, 'M', operand);
  return *this;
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

// ---- Code ----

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
  uint32_t position = this->position();
  put_u8(code_, opcode);
  put_u8(code_, uint8_t(arguments.size()));
  put_u32(code_, line);
  for (const ArgumentRecord& r : arguments) {
    put_u8(code_, r.id);
    put_u8(code_, r.unused);
    put_u8(code_, r.expression_type);
    put_u8(code_, r.op);
    put_u32(code_, r.length);
    put_u32(code_, r.offset);
  }
  return position;
}

uint32_t CodeBuilder::message_instruction(uint32_t line, uint32_t operand) {
  uint32_t position = this->position();
  put_u8(code_, 56);
  put_u8(code_, 0);
  put_u32(code_, line);
  put_u32(code_, operand);
  return position;
}

void CodeBuilder::patch_argument_length(uint32_t position, int index, uint32_t value) {
  size_t at = size_t(position) + 6 + 12 * size_t(index) + 4;
  if (at + 4 > code_.size()) return;
  for (int i = 0; i < 4; ++i) code_[at + i] = uint8_t(value >> (8 * i));
}

// ---- Script image ----

Bytes write_script_image(const Bytes& code, const Bytes& expressions) {
  return write_script_image(code, expressions, script_key());
}

Bytes write_script_image(const Bytes& code, const Bytes& expressions, const std::array<uint8_t, 4>& key) {
  Bytes b;
  put_zeros(b, 8);
  put_i32(b, int32_t(code.size()));
  put_i32(b, int32_t(expressions.size()));
  put_zeros(b, 16);
  for (size_t i = 0; i < code.size(); ++i) b.push_back(code[i] ^ key[i & 3]);
  for (size_t i = 0; i < expressions.size(); ++i) b.push_back(expressions[i] ^ key[i & 3]);
  return b;
}

// ---- Labels ----

std::vector<LabelDesc> label_table_order(const std::vector<LabelDesc>& labels) {
  std::vector<LabelDesc> ordered = labels;
  std::stable_sort(ordered.begin(), ordered.end(), [](const LabelDesc& a, const LabelDesc& b) {
    return (label_crc(a) >> 24) < (label_crc(b) >> 24);
  });
  return ordered;
}

Bytes write_label_table(const std::vector<LabelDesc>& labels) {
  std::vector<LabelDesc> ordered = label_table_order(labels);
  Bytes b;
  put_zeros(b, 8);
  put_i32(b, int32_t(ordered.size()));
  // Bucket b starts at the first label whose top byte is b or more (empty buckets point at
  // where the next bucket starts).
  size_t index = 0;
  for (uint32_t bucket = 0; bucket < 256; ++bucket) {
    while (index < ordered.size() && (label_crc(ordered[index]) >> 24) < bucket) ++index;
    put_u32(b, uint32_t(index));
  }
  for (const LabelDesc& label : ordered) {
    // The length is one byte: longer names are cut to 255 bytes.
    size_t length = std::min<size_t>(label.name.size(), 255);
    put_u8(b, uint8_t(length));
    b.insert(b.end(), label.name.begin(), label.name.begin() + length);
    put_u32(b, label_crc(label));
    put_u32(b, label.code_position);
    put_u16(b, label.script);
    put_u8(b, label.block_depth);
    put_u8(b, label.loop_depth);
  }
  return b;
}

// ---- Declarations ----

Bytes write_declarations(const std::vector<DeclarationDesc>& declarations) {
  Bytes b;
  put_zeros(b, 8);
  put_u16(b, uint16_t(declarations.size()));
  for (const DeclarationDesc& d : declarations) {
    put_u8(b, d.kind);
    put_u16(b, d.script);
    put_u16(b, d.variable);
    put_u8(b, d.type);
    put_u8(b, uint8_t(d.sizes.size()));
    for (uint32_t size : d.sizes) put_u32(b, size);
    if (d.type == 1) {
      put_u64(b, uint64_t(d.integer_value));
    } else if (d.type == 2) {
      put_f64(b, d.real_value);
    } else if (d.type == 3) {
      put_u16(b, uint16_t(d.text_expression.size()));
      b.insert(b.end(), d.text_expression.begin(), d.text_expression.end());
    }
  }
  return b;
}

// ---- Error texts ----

Bytes write_error_texts(const std::vector<ErrorTextDesc>& texts) {
  Bytes b;
  put_zeros(b, 8);
  put_i32(b, int32_t(texts.size()));
  put_zeros(b, 4);
  for (const ErrorTextDesc& t : texts) {
    put_u32(b, t.number);
    put_cstring(b, t.text);
  }
  return b;
}

// ---- Configuration ----

Bytes write_config(const ConfigDesc& desc) {
  Bytes b;
  put_zeros(b, 20);
  put_i32(b, desc.width);
  put_i32(b, desc.height);
  b.insert(b.end(), desc.image_search_order.begin(), desc.image_search_order.end());
  b.insert(b.end(), desc.sound_search_order.begin(), desc.sound_search_order.end());
  put_i32(b, desc.frame_thread_mode);
  put_i32(b, desc.debug_mode);
  put_i32(b, desc.sound_enabled);
  put_i32(b, desc.resizable_frame);
  put_i32(b, desc.window_frame);
  put_zeros(b, 4);
  put_u16(b, uint16_t(desc.title.size()));
  put_text(b, desc.title);
  return b;
}

// ---- A whole set ----

std::string script_image_name(int script) {
  char name[32];
  std::snprintf(name, sizeof name, "mvbin\\mvt%05d.mbn", script);
  return name;
}

std::map<std::string, Bytes> write_script_set(const ScriptSetDesc& desc) {
  std::map<std::string, Bytes> files;
  files["mvbin\\mvc.mbn"] = write_command_table(desc.commands);
  files["mvbin\\mvt.mbn"] = write_script_header(desc.header);
  files["mvbin\\mvt_list.mbn"] = write_script_list(desc.scripts);
  for (const auto& [script, sections] : desc.images)
    files[script_image_name(script)] = write_script_image(sections.first, sections.second);
  files["mvbin\\mvl.mbn"] = write_label_table(desc.labels);
  files["mvbin\\mvv.mbn"] = write_declarations(desc.declarations);
  files["mvbin\\mve.mbn"] = write_error_texts(desc.error_texts);
  files["mvbin\\mvcfg.mbn"] = write_config(desc.config);
  return files;
}

}  // namespace mv::mbn
