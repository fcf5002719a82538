#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_image.h"

namespace mv {

class Engine;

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
  uint64_t image_loads = 0;  // gives each loaded image its generation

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

// Names of the compiled files inside the game folder.
inline constexpr std::string_view kCommandTableFile = "mvbin\\mvc.mbn";
inline constexpr std::string_view kScriptHeaderFile = "mvbin\\mvt.mbn";
inline constexpr std::string_view kScriptListFile = "mvbin\\mvt_list.mbn";
inline constexpr std::string_view kLabelTableFile = "mvbin\\mvl.mbn";
inline constexpr std::string_view kDeclarationsFile = "mvbin\\mvv.mbn";
inline constexpr std::string_view kErrorTextFile = "mvbin\\mve.mbn";
inline constexpr std::string_view kConfigFile = "mvbin\\mvcfg.mbn";
// "mvbin\mvtNNNNN.mbn": the script number in five digits.
std::string script_image_file_name(int script);

// The format version the script set header must carry.
inline constexpr uint32_t kScriptSetVersion = 289;
// The header's V must cover the system values 0 ... 999; variable numbers are 16-bit.
inline constexpr int32_t kLowestHighestVariable = 999;
inline constexpr int32_t kHighestVariableLimit = 65535;
inline constexpr size_t kMaxErrorTexts = 256;

// Every loader reads its file whole, checks every count, length and offset against the file
// (a file that is cut short or does not add up reports 104010 with its name) and reports its
// own errors; the results are those the start-up sequence expects.
int load_command_table(Engine& engine);   // 0 or -1
int load_script_header(Engine& engine);   // 0 or -1; creates engine.variables (V+1 records)
int load_script_list(Engine& engine);     // 0 or -1
int load_label_table(Engine& engine);     // 0 or -1
int load_declarations(Engine& engine);    // 0 or -1; checks every record, applies none
int load_error_texts(Engine& engine);     // 0 or -1
int load_startup_config(Engine& engine);  // 0 or 1

// Label lookup by name; -1 when not found (names of 256 bytes or more are never found).
int find_label(const Engine& engine, std::string_view name);

// Names for messages; empty when the command table does not have them.
std::string_view command_name(const Engine& engine, int command);
// The name of the command being executed (error reports put it in their values).
std::string_view current_command_name(const Engine& engine);
std::string_view argument_name(const Engine& engine, int command, int argument);

// Loads a script image on first use: 1 loaded (now or before), 0 the file could not be read.
int load_script_image(Engine& engine, int script);

// Pre-resolves the label arguments of jump and call instructions in a freshly loaded image.
void pre_resolve_labels(Engine& engine, int script);

}  // namespace mv
