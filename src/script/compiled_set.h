#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

// One loaded script image: code and expression area, unscrambled, inside `buffer`, which
// stays allocated for the rest of the run.
struct ScriptImage {
  bool loaded = false;
  int32_t code_size = 0;
  int32_t expression_size = 0;
  const uint8_t* code = nullptr;
  const uint8_t* expressions = nullptr;
  std::vector<uint8_t> buffer;
};

struct LabelEntry {
  std::string name;
  uint32_t crc = 0;
  uint32_t code_position = 0;
  uint16_t script = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
};

struct CommandInfo {
  std::string name;
  std::vector<std::string> argument_names;
  std::vector<uint8_t> evaluation_classes;
  std::vector<uint8_t> range_classes;
};

// The start-up configuration (mvcfg.mbn).
struct StartupConfig {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t image_search_order[8] = {};
  uint8_t sound_search_order[4] = {};
  int32_t frame_thread_mode = 0;
  uint8_t debug_mode = 0;
  uint8_t sound_enabled = 0;
  uint8_t resizable_frame = 0;
  uint8_t window_frame = 0;
  std::string title = " ";
};

// What the engine keeps of the compiled script set.
struct ScriptSet {
  // Command table (mvc.mbn).
  bool commands_loaded = false;
  std::vector<CommandInfo> commands;
  std::vector<std::string> errno_texts;  // C runtime error texts 0 ... 36
  uint8_t key_names[256] = {};           // KeyNameTable

  // Script set header (mvt.mbn).
  int32_t highest_variable = -1;  // V
  int32_t project_value = 0;      // system value 60

  // Script list (mvt_list.mbn) and the images loaded on demand.
  bool list_loaded = false;
  std::vector<std::string> script_names;
  std::vector<ScriptImage> images;

  // Labels (mvl.mbn), looked up by the top byte of the name's CRC.
  std::vector<LabelEntry> labels;
  uint32_t label_buckets[256] = {};

  // Variable declarations (mvv.mbn), kept whole and walked again for each loaded script.
  std::vector<uint8_t> declarations;

  // Error texts (mve.mbn): numbers and texts in file order, at most 256.
  std::vector<uint32_t> error_numbers;
  std::vector<std::string> error_texts;

  StartupConfig config;

  // The script key: the four bytes, most significant first, of the CRC-32 of the key text.
  uint8_t script_key[4] = {};
};

// Label lookup by name; -1 when not found (names of 256 bytes or more are never found).
int find_label(const Engine& engine, std::string_view name);

// Loads a script image on first use: 1 loaded (now or before), 0 the file could not be read.
int load_script_image(Engine& engine, int script);

// Pre-resolves the label arguments of jump and call instructions in a freshly loaded image.
void pre_resolve_labels(Engine& engine, int script);

}  // namespace mv
