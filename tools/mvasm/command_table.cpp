// The standard command table. Each command's arguments are listed in id order in a small
// notation: "name" is a number, "name:t" a text, "name:e" a deferred expression, "name:v" a
// destination variable, "name:w" a variable the handler declares or assigns, "name:l" a label,
// "name:c" a call label, "name:p" a code position, "name:r" literal message text; a number
// after the letter (or after "n") is the range class.
#include "command_table.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/text_codec.h"

namespace mv::asmtool {
namespace {

struct RawCommand {
  const char* name;
  const char* arguments;
};

// Repeats "prefix1:k,...,prefixN:k".
std::string series(const char* prefix, int first, int last, const char* kind) {
  // Builds a comma-separated list with one item per number from first to last, each item being
  // prefix, number, then kind. For example, series("int", 1, 3, "") gives "int1,int2,int3". If
  // first is greater than last, the result is an empty string.
  std::string s;
  for (int i = first; i <= last; ++i) {
    // The separator goes only between items, so the result has no leading or trailing comma, and
    // callers add their own comma when joining several series.
    if (!s.empty()) s += ',';
    s += prefix + std::to_string(i) + kind;
  }
  return s;
}

// Turns the textual table into exactly 91 CommandInfo entries whose vector position equals the
// command number. Each argument's position in its list is its id.
std::vector<CommandInfo> build_commands() {
  // Produces "table,reserved1,key0,...,key90": 93 plain number arguments shared by set_key_names.
  const std::string key_args = "table,reserved1," + series("key", 0, 90, "");
  // Gives the label argument first, then eight numbers, eight expressions (":e") and eight texts
  // (":t"), for 25 arguments in total.
  const std::string call_args =
      "label:c," + series("int", 1, 8, "") + "," + series("real", 1, 8, ":e") + "," + series("text", 1, 8, ":t");
  // Uses the same three series as call_args without the leading label, so return_call has 24
  // arguments and its int, real and text slots line up with those of call_label shifted down by
  // one.
  const std::string return_args =
      series("int", 1, 8, "") + "," + series("real", 1, 8, ":e") + "," + series("text", 1, 8, ":t");
  // Keyed by command number, each value is "name|arguments". Numbers absent here (20 to 23, 41, 60
  // and 85 to 90) become placeholders below.
  const std::map<int, std::string> table = {
      {0, "set_display_object|name:t,number,visible:n3,opacity:n11,x,y,width:n21,height:n21,priority,image:t,"
          "mask:t,mask_number,reserved12,transition:n11,transition_mask:t,transition_mask_number,softness,"
          "blend:n10,frame"},
      {1, "apply_image_effect|name:t,number,destination:t,destination_number,second:t,second_number,reserved6,"
          "parameter:e,text:t,x1,y1,x2,y2,width,height,scale_nearest,scale_bilinear,scale_bicubic,scale_reduce,"
          "rotate,saturation,colour_balance,sepia,draw_into,merge_into,cross_fade,difference,common_part,trim,"
          "brightness,threshold,mirror_vertical,mirror_horizontal,mosaic,blur,glass,invert,fill_colour,"
          "set_alpha,fill_value,draw_text,copy_with_attributes,copy_region,swap,swap_mode2"},
      {2, "delete_display_object|name:t,number"},
      {3, "query_display_object|name:t,number,exists,visible,opacity,x,y,priority,reserved8,transition,"
          "transition_mask,softness,blend,frame,frame_count,width,height,loop_count,delay,window_colour,"
          "window_alpha,window_pixel,object_colour,bounds,result:v,px,py"},
      {4, "copy_to_clipboard|copy,text:t"},
      {5, "read_clipboard|read,result:v"},
      {6, "message_box|caption:t,message:t,reserved2,reserved3,reserved4,reserved5,reserved6,reserved7,"
          "reserved8,default_text:t,input:v,answer:v,reserved12,ok_cancel,yes_no,yes_no_cancel,input_dialog,"
          "max_length,default_button:n6,icon:n7"},
      {7, "block_else_if|condition:e,next:p,end:p"},
      {8, "end_engine|restart"},
      {9, "set_key_names|" + key_args},
      {10, "evaluate_only|value"},
      {11, "file_operation|file:t,destination:t,directory:t,copy,delete,run,parameters:t,object:t,"
           "object_number,as_bmp,as_png,preload"},
      {12, "file_query|directory:t,file:t,image:t,sound:t,exists,size,program,result:v"},
      {13, "open_flash|movie:t,open,x,y,width,height,user_value"},
      {14, "close_flash|"},
      {15, "flash_info|playing,x,y,width,height,frame,user_value,total_frames,result:v"},
      {16, "declare_real|variable:w,value:e"},
      {17, "set_text_style|font,font_name:t,smooth,colour:n23,blend:n3,size:n11,bold:n3"},
      {18, "get_text_info|font,font_name,smooth,colour,blend,size,bold,font_count,zero,non_japanese,"
           "char_width,char_height,char_width2,char_height2,reserved14,text:t,result:v"},
      {19, "frame_rate|fps:n2,skip"},
      {24, "jump_label|label:l"},
      {25, "call_label|" + call_args},
      {26, "block_begin|condition:e,next:p,end:p"},
      {27, "block_exit|"},
      {28, "block_break|levels"},
      {29, "block_continue|levels"},
      {30, "block_end|"},
      {31, "input_switches|keyboard:n3,joystick:n3,mouse:n3"},
      {32, "declare_integer|variable:w,value:e"},
      {33, "no_operation|"},
      {34, "label_exists|label:t,result:v,request"},
      {35, "assign|target:w,value:e"},
      {36, "load_block|file:t,block:n15,variable:v,object:t,object_number"},
      {37, "loop_begin|count,end:p"},
      {38, "loop_break|levels"},
      {39, "loop_continue|levels"},
      {40, "loop_end|"},
      {42, "math_function|result:v,x:e,y:e,text:t,sin,asin,sinh,cos,acos,cosh,tan,atan,atan2,tanh,sqrt,abs,"
           "exp,log,log10,pow,random,crc32"},
      {43, "menu_item|path:t,caption:t,order,present,enabled,marked,command_id"},
      {44, "popup_menu|path:t,open"},
      {45, "delete_menu|path:t"},
      {46, "menu_info|result:v,path:t,caption,exists,order,present,enabled,marked,command_id"},
      {47, "evaluate_only_47|value"},
      {48, "mouse_cursor|mode:n4,hide_delay:n1,cancel_move,cancel_click,cancel_wheel,x,y,shape"},
      {49, "play_video_window|file:t,control,x,y,width,height,volume:n11,mode:n3"},
      {50, "close_video_window|"},
      {51, "query_video_window|playing,x,y,width,height,volume,result:v"},
      {52, "call_dll|dll:t,function:t,parameter,reserved3,input:t,reserved5,reserved6,reserved7,result:v,"
           "reserved9,output:v"},
      {53, "read_registry|key:t,value_name:t,result:v"},
      {54, "return_call|" + return_args},
      {55, "no_operation_55|"},
      {56, "end_message_block|"},
      {57, "skip_arguments|"},
      {58, "skip_arguments_58|"},
      {59, "skip_arguments_59|"},
      {61, "save_blocks|file:t,block:n15,variable:v,object:t,object_number"},
      {62, "discard_pending_blocks|"},
      {63, "evaluate_only_63|value"},
      {64, "no_operation_64|"},
      {65, "sound_object|name:t,number,audible:n3,file:t,play,fade:n1,start,loop_start,end,loop_count:n1,"
           "volume:n11,pan:n13,frequency:n13"},
      {66, "delete_sound|name:t,number"},
      {67, "get_sound_info|name:t,number,loaded,audible,playing,volume,pan,frequency,file,format,start,"
           "loop_start,end,loop_count,passes,played_time,length,channels,bits,rate,bytes_per_second,"
           "average_bytes,result:v"},
      {68, "declare_text|variable:w,value:e"},
      {69, "host_switches|block_screensaver,run_inactive"},
      {70, "thread_set|name:t,number,run_a,run_b,order,label:t,snapshot:t,reserved7,rerun"},
      {71, "thread_end|name:t,number"},
      {72, "thread_query|name:t,number,result:v,exists,run_a,run_b,order,file,script,line,message_operand,"
           "reserved11,reserved12,block_depth,call_depth,loop_depth,snapshot"},
      {73, "set_message_window|target:t,number,mode,advance1,advance2,advance3,advance4,skip1,skip2,skip3,"
           "skip4,delay:n1,newline,page,newline_keep,page_keep,click_wait,discard,auto_newline,auto_page,"
           "auto_click"},
      {74, "get_message_info|target:t,number,mode,pen_x,pen_y,waiting,auto_newline,auto_page,auto_click,"
           "result:v"},
      {75, "tray_icon|show,tip:t,menu:t"},
      {76, "evaluate_only_76|value"},
      {77, "text_function|source:v,destination:v,delete,extract,start,count,convert,upper,lower,full_width,"
           "half_width"},
      {78, "variable_info|variable:v,result:v,type,char_width,dimensions," + series("size", 1, 8, "") +
               ",length"},
      {79, "append_message_value|value:e"},
      {80, "wait|frames,milliseconds"},
      {81, "window|index:n5,title:t,x,y,z_order,width,height,foreground,maximize_box,full_screen,minimize,"
           "close_mode,screen:t,menu:t,shape:t,drag_area:t"},
      {82, "hide_window|index:n5"},
      {83, "window_info|index:n5,result:v,exists,prepared,active,title,x,y,reserved8,width,height,"
           "full_screen,minimized"},
      {84, "append_message_text|text:r"},
  };
  // Only numbers 0 to 90 are read from the map, so a table key of 91 or more would never produce a
  // command.
  std::vector<CommandInfo> commands(91);
  for (int n = 0; n < 91; ++n) {
    CommandInfo& c = commands[n];
    c.number = n;
    auto it = table.find(n);
    // A missing number still takes its slot so that positions stay equal to numbers. It gets the
    // name "unknown_N" and the placeholder flag, and no arguments.
    if (it == table.end()) {
      c.name = "unknown_" + std::to_string(n);
      c.placeholder = true;
      continue;
    }
    const std::string& text = it->second;
    // The name is the text before '|', and the argument list is the text after it.
    size_t bar = text.find('|');
    c.name = text.substr(0, bar);
    // An empty list, as in "close_flash|", never enters the loop below and leaves the command with
    // zero arguments.
    std::string list = text.substr(bar + 1);
    size_t start = 0;
    while (start < list.size()) {
      size_t comma = list.find(',', start);
      // The last item has no comma after it, so it runs to the end of the list.
      if (comma == std::string::npos) comma = list.size();
      std::string item = list.substr(start, comma - start);
      // After the last item, start passes list.size(), which ends the loop. A trailing comma
      // therefore adds no empty argument.
      start = comma + 1;
      ArgInfo a;
      // An item without a colon keeps ArgInfo's default kind and range class. Only items with a
      // colon are classified here.
      size_t colon = item.find(':');
      a.name = item.substr(0, colon);
      if (colon != std::string::npos) {
        // k is the single letter after the colon. 'n' and any letter not listed fall to Number, so
        // "visible:n3" becomes a Number with range class 3.
        char k = item[colon + 1];
        switch (k) {
          case 't': a.kind = ArgKind::Text; break;
          case 'e': a.kind = ArgKind::Expression; break;
          case 'v': a.kind = ArgKind::Destination; break;
          case 'w': a.kind = ArgKind::Declared; break;
          case 'l': a.kind = ArgKind::Label; break;
          case 'c': a.kind = ArgKind::CallLabel; break;
          case 'p': a.kind = ArgKind::Position; break;
          case 'r': a.kind = ArgKind::RawText; break;
          default: a.kind = ArgKind::Number; break;
        }
        // The range class is parsed from the characters after the letter. For example,
        // "opacity:n11" gives atoi("11") = 11, while "name:t" has no digits, so atoi yields 0. The
        // value is narrowed to uint8_t.
        a.range_class = uint8_t(std::atoi(item.c_str() + colon + 2));
      }
      c.arguments.push_back(a);
    }
  }
  return commands;
}

}  // namespace

// Groups argument kinds into four classes that are written into the command table. Number and
// Destination give 0, Text and CallLabel give 1, Expression, Declared and Label give 2, and every
// other kind (Position, RawText) gives 3.
uint8_t ArgInfo::evaluation_class() const {
  switch (kind) {
    case ArgKind::Number:
    case ArgKind::Destination: return 0;
    case ArgKind::Text:
    case ArgKind::CallLabel: return 1;
    case ArgKind::Expression:
    case ArgKind::Declared:
    case ArgKind::Label: return 2;
    default: return 3;
  }
}

// Searches by name in id order and returns the first match's index, which is the argument id. It
// returns -1 when absent, which is always the case for placeholders since they have no arguments.
int CommandInfo::find_argument(const std::string& wanted) const {
  for (size_t i = 0; i < arguments.size(); ++i)
    if (arguments[i].name == wanted) return int(i);
  return -1;
}

const std::vector<CommandInfo>& standard_commands() {
  // The table is built on the first call only, and C++ guarantees this local static is initialised
  // once even under concurrent first calls. Its lifetime lasts to program end, which keeps the
  // pointers returned by find_command valid.
  static const std::vector<CommandInfo> commands = build_commands();
  return commands;
}

// Compares names one by one over all 91 entries, so placeholder names such as "unknown_20" also
// resolve. It returns nullptr when nothing matches.
const CommandInfo* find_command(const std::string& name) {
  for (const CommandInfo& c : standard_commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Emits one CommandDesc for every number 0 to 90 in order, placeholders included, so a command's
// position in desc.commands is its number. The errno texts and key table are attached as well.
mbn::CommandTableDesc standard_command_table() {
  mbn::CommandTableDesc desc;
  for (const CommandInfo& c : standard_commands()) {
    mbn::CommandDesc d;
    d.name = c.name;
    // Each argument is reduced to its name, its evaluation class from evaluation_class() and the
    // range class parsed from the table.
    for (const ArgInfo& a : c.arguments) d.arguments.push_back({a.name, a.evaluation_class(), a.range_class});
    desc.commands.push_back(d);
  }
  desc.errno_texts = standard_errno_texts();
  desc.key_names = standard_key_names();
  return desc;
}

std::vector<std::string> standard_errno_texts() {
  // The C runtime's messages for errno 0 ... 36, by meaning.
  static const char* const kTexts[37] = {
      "No error",
      "Operation not permitted",
      "No such file or directory",
      "No such process",
      "Interrupted function call",
      "Input/output error",
      "No such device or address",
      "Arg list too long",
      "Exec format error",
      "Bad file descriptor",
      "No child processes",
      "Resource temporarily unavailable",
      "Not enough space",
      "Permission denied",
      "Bad address",
      "Unknown error",
      "Resource device",
      "File exists",
      "Improper link",
      "No such device",
      "Not a directory",
      "Is a directory",
      "Invalid argument",
      "Too many open files in system",
      "Too many open files",
      "Inappropriate I/O control operation",
      "Unknown error",
      "File too large",
      "No space left on device",
      "Invalid seek",
      "Read-only file system",
      "Too many links",
      "Broken pipe",
      "Domain error",
      "Result too large",
      "Unknown error",
      "Resource deadlock avoided",
  };
  // Returns all 37 texts in array order, so index i of the result is the text for errno value i.
  return std::vector<std::string>(kTexts, kTexts + 37);
}

namespace {

struct KeyName {
  const char* name;
  uint8_t key;
};

// Returns key names in a fixed order: 28 mouse and named keys, 10 digits, 26 letters, 40
// numeric-pad and function keys, then 20 tail keys, for 124 entries. A name's position in this
// list is the index used by standard_key_names and standard_key_name_list.
std::vector<KeyName> key_name_entries() {
  std::vector<KeyName> keys = {{"ANY", 0},        {"MOUSE_LEFT", 1},  {"MOUSE_RIGHT", 2}, {"MOUSE_MIDDLE", 4},
                               {"WHEEL_UP", 5},   {"WHEEL_DOWN", 6},  {"MOUSE_MOVE", 7},  {"BACK", 8},
                               {"TAB", 9},        {"RETURN", 13},     {"SHIFT", 16},      {"CONTROL", 17},
                               {"MENU", 18},      {"PAUSE", 19},      {"ESCAPE", 27},     {"SPACE", 32},
                               {"PRIOR", 33},     {"NEXT", 34},       {"END", 35},        {"HOME", 36},
                               {"LEFT", 37},      {"UP", 38},         {"RIGHT", 39},      {"DOWN", 40},
                               {"SNAPSHOT", 44},  {"INSERT", 45},     {"DELETE", 46},     {"HELP", 47}};
  // Single-character digit literals let the first loop below fill storage the same way as the
  // letter and function-key names.
  static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // The storage is static because KeyName keeps only a const char*. The c_str() pointers taken
  // below must outlive this call, and the vector is never modified after it is filled, so those
  // pointers stay stable.
  static std::vector<std::string> storage;  // constant names built once
  // Storage is filled only on the first call. Later calls reuse the same 76 strings: 10 digits, 26
  // letters, 10 NUMPAD names, 6 pad operators and 24 function keys.
  if (storage.empty()) {
    for (int i = 0; i < 10; ++i) storage.push_back(kDigits[i]);
    for (char c = 'A'; c <= 'Z'; ++c) storage.push_back(std::string(1, c));
    for (int i = 0; i <= 9; ++i) storage.push_back("NUMPAD" + std::to_string(i));
    const char* pad[] = {"MULTIPLY", "ADD", "SEPARATOR", "SUBTRACT", "DECIMAL", "DIVIDE"};
    for (const char* p : pad) storage.push_back(p);
    for (int i = 1; i <= 24; ++i) storage.push_back("F" + std::to_string(i));
  }
  // s walks storage in the order it was filled, so each run of key codes below consumes exactly
  // the names built for it.
  size_t s = 0;
  // Codes 48 to 57 pair with the names "0" to "9". For example, storage[0] "0" gets 48.
  for (int k = 48; k <= 57; ++k) keys.push_back({storage[s++].c_str(), uint8_t(k)});
  // Codes 65 to 90 pair with the names "A" to "Z", which are storage[10] to storage[35].
  for (int k = 65; k <= 90; ++k) keys.push_back({storage[s++].c_str(), uint8_t(k)});
  // Codes 96 to 135 are 40 codes matching the 40 remaining names: NUMPAD0 to NUMPAD9 at 96 to 105,
  // the six pad operators at 106 to 111, and F1 to F24 at 112 to 135. This leaves s at 76, the end
  // of storage.
  for (int k = 96; k <= 135; ++k) keys.push_back({storage[s++].c_str(), uint8_t(k)});
  const KeyName tail[] = {{"NUMLOCK", 144},    {"SCROLL", 145},     {"LSHIFT", 160},   {"RSHIFT", 161},
                          {"LCONTROL", 162},   {"RCONTROL", 163},   {"LMENU", 164},    {"RMENU", 165},
                          {"OEM_1", 186},      {"OEM_PLUS", 187},   {"OEM_COMMA", 188}, {"OEM_MINUS", 189},
                          {"OEM_PERIOD", 190}, {"OEM_2", 191},      {"OEM_3", 192},    {"OEM_4", 219},
                          {"OEM_5", 220},      {"OEM_6", 221},      {"OEM_7", 222},    {"OEM_102", 226}};
  // The tail entries use string literals, so they need no storage.
  for (const KeyName& k : tail) keys.push_back(k);
  return keys;
}

}  // namespace

// With 124 key names, entries 0 to 123 are filled and entries 124 to 255 remain zero.
std::array<uint8_t, 256> standard_key_names() {
  // Entry j is the virtual key of key name j: the mouse keys first, then the keyboard table in
  // its own order. Entries past the last name stay 0 (the any-key).
  std::array<uint8_t, 256> table{};
  std::vector<KeyName> keys = key_name_entries();
  // The j < table.size() bound caps the copy at 256 entries should the name list ever grow past
  // that.
  for (size_t j = 0; j < keys.size() && j < table.size(); ++j) table[j] = keys[j].key;
  return table;
}

const std::vector<std::string>& standard_key_name_list() {
  // Built once through an immediately invoked lambda. The names are copied into std::string in the
  // same order as standard_key_names, so names[j] labels table entry j.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const KeyName& k : key_name_entries()) out.push_back(k.name);
    return out;
  }();
  return names;
}

// Returns each error number paired with its message, in array order.
std::vector<mbn::ErrorTextDesc> standard_error_texts() {
  // Placeholders follow the values each report passes, in order.
  static const std::pair<uint32_t, const char*> kTexts[] = {
      {100000, "■ライセンスについて\n\nこのプログラムは次のライブラリを使用しています。\n\n"
               "Ogg Vorbis: Copyright (c) Xiph.Org Foundation (BSD ライセンス)\n"
               "libpng: Copyright (c) Glenn Randers-Pehrson 他 (libpng ライセンス)\n"
               "zlib: Copyright (c) Jean-loup Gailly and Mark Adler (zlib ライセンス)\n\n"
               "各ライブラリの著作権表示と使用条件は、それぞれの配布物に含まれる文書に従います。"},
      {100010, "メモリ不足です。"},
      {100030, "[%s]\n\n対応していないファイル形式です。\n[%s]"},
      {100070, "BMPファイルの形式が正しくありません。"},
      {100080, "BMPファイルのデータ位置が正しくありません。"},
      {100090, "圧縮されたBMPファイルには対応していません。"},
      {100091, "画像のサイズが大きすぎます。(最大 8192)\n[%s]"},
      {100100, "[%s]ファイルが見つかりません。"},
      {100120, "動画の描画機能を初期化できませんでした。"},
      {100130, "[%s]\n動画を展開する機能が見つかりません。"},
      {100140, "[%s]\n動画の情報を取得できませんでした。"},
      {100150, "[%s]\n動画にフレームがありません。"},
      {100160, "[%s] %s\nフレーム番号 %d が範囲外です。(0 ～ %d)"},
      {100200, "PNGファイルを読み込めませんでした。"},
      {100210, "JPEGファイルを読み込めませんでした。"},
      {100215, "GIFファイルを読み込めませんでした。"},
      {100216, "動画ファイルを開けませんでした。"},
      {100220, "[%s]\nPSDファイルには対応していません。"},
      {100230, "[%s]が見つかりません。"},
      {100240, "オブジェクトを作成するには優先順位の指定が必要です。"},
      {100241, "コンテナを作成するには幅と高さの指定が必要です。"},
      {100242, "[%s]\nパスに空白は使用できません。"},
      {100243, "幅と高さは両方とも指定してください。"},
      {100244, "幅と高さを指定するには画像ファイルの指定が必要です。"},
      {100260, "[%s]\n[%s]\nメニューを作成するには表示文字列の指定が必要です。"},
      {100310, "[%s] (%d x %d) と\nトランジションマスク [%s] (%d x %d) の\nサイズが一致しません。"},
      {101000, "[%s] %s\n値 %d は範囲外です。(%d ～ %d)"},
      {101010, "[%s] %s\n値 %d は範囲外です。(%d 以上)"},
      {101020, "[%s] %s\n値 %d は色として使用できません。(-1 ～ 16777215)"},
      {101030, "[%s] %s\n値 %d は色として使用できません。(0 ～ 16777215)"},
      {101100, "配列の要素数が多すぎます。(最大 %d)"},
      {101110, "配列の要素数が 0 以下です。"},
      {101140, "変数の型が一致しません。"},
      {101150, "このシステム変数には代入できません。"},
      {101210, "[%s] %s\n値 %d が大きすぎます。(最大 %d)"},
      {101220, "[%s] %s\n値 %d に負の値は使用できません。"},
      {101230, "[%s]\n[%s]\n画像ファイルが指定されていません。"},
      {101240, "[%s] %s\nフォント番号 %d は存在しません。(フォント数 %d)"},
      {101250, "[%s]\n[%s]が見つかりません。"},
      {101280, "コンテナに画像ファイルは指定できません。"},
      {101281, "この操作には範囲を指定できません。"},
      {101282, "回転には範囲を指定できません。"},
      {101283, "モザイクには範囲を指定できません。"},
      {101284, "ガラス効果には範囲を指定できません。"},
      {101291, "[%s]\n[%s]はグループです。"},
      {101292, "[%s]\n[%s]はグループです。"},
      {101293, "[%s]\n[%s]はグループです。"},
      {101295, "[%s] %s\n座標が指定されていません。"},
      {101296, "コピー先が指定されていません。"},
      {101297, "入れ替え先が指定されていません。"},
      {101298, "合成先が指定されていません。"},
      {101300, "[%s]\n%s に対応する %s がありません。"},
      {101310, "[%s] %s\n値 %d は使用できません。"},
      {101320, "ウィンドウを作成するにはタイトルの指定が必要です。"},
      {101330, "メインウィンドウは非表示にできません。"},
      {101400, "[%s]\nスクリプト[%s]が存在しません。"},
      {101410, "[%s]\nスクリプト[%s]は既に存在します。"},
      {101420, "[%s]\nSYSTEM は終了できません。"},
      {101450, "[%s] %s\n文字列が空です。"},
      {101510, "動画ファイルが指定されていません。"},
      {101520, "動画を再生できませんでした。"},
      {101530, "動画ウィンドウを作成できませんでした。"},
      {101600, "[%s]\n%s の入れ子が深すぎます。(最大 %d)"},
      {102000, "メッセージが長すぎます。"},
      {102030, "表示する値の文字列が長すぎます。"},
      {102040, "フォントを作成できませんでした。"},
      {102100, "[%s] %s\n[%s]ファイルを開けませんでした。"},
      {102110, "[%s] %s\n指定されたブロックはファイルにありません。"},
      {102120, "[%s]\nセーブデータの型が一致しません。(%s)"},
      {102130, "[%s]\nスクリプト[%s]が見つかりません。"},
      {102140, "[%s]\n[%s]\nファイル操作に失敗しました。(%d: %s)"},
      {102150, "[%s]\n[%s]\nファイル名にフォルダは指定できません。"},
      {102160, "[%s]\n[%s]\nファイル名が長すぎます。(最大 32 バイト)"},
      {102170, "[%s] %s\nブロック %d は既に作成されています。"},
      {104010, "[%s]ファイルを\n読み込めませんでした。"},
      {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
      {104060, "[%s]ファイルが\n存在しません。"},
      {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
      {104110, "フォルダの数が多すぎます。"},
      {104111, "フォルダの階層が深すぎます。"},
      {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
      {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
      {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
      {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
      {105000, "スクリプトファイルのバージョンが一致しません。\n再コンパイルしてください。"},
      {105200, "%d x %d の画面モードが見つかりません。"},
      {105210, "画面モードを変更できませんでした。"},
      {105220, "画面の協調レベルを設定できませんでした。"},
      {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {107010, "配列の添字が範囲外です。"},
      {108000, "[%s]\nファイルを実行できませんでした。"},
      {108010, "変数番号が範囲外です。"},
      {108030, "セーブファイルの形式が正しくありません。"},
      {108040, "セーブファイルのバージョンが一致しません。"},
      {108050, "このブロックには画像が保存されています。"},
      {108070, "セーブデータが大きすぎます。"},
      {108080, "セーブデータの次元数が一致しません。"},
      {108090, "セーブデータの要素数が一致しません。"},
      {108100, "このブロックには変数が保存されています。"},
      {108110, "セーブデータの画像が壊れています。"},
      {108120, "ループの開始がありません。"},
      {108180, "ラベル[%s]が見つかりません。"},
      {108200, "この変数の組み合わせでは数値と文字列を変換できません。"},
      {108210, "数値に変換できない文字が含まれています。"},
      {108220, "文字列変数ではありません。"},
      {109000, "クリッパーを作成できませんでした。"},
      {109010, "クリッパーにウィンドウを設定できませんでした。"},
      {109020, "クリッパーを設定できませんでした。"},
      {110010, "サウンドデバイスの協調レベルを設定できませんでした。\nサウンドを使用しません。"},
      {110200, "サウンドの命令が多すぎます。"},
      {120010, "文字列の取り出し開始位置が文字列の長さを超えています。"},
      {120020, "文字列の取り出し文字数が文字列の長さを超えています。"},
      {120110, "文字列の削除開始位置が文字列の長さを超えています。"},
      {120120, "文字列の削除文字数が文字列の長さを超えています。"},
      {160010, "数値が必要な所に文字列があります。"},
      {900000, "[内部エラー]\n\nデータが正しくありません。"},
      {900010, "[内部エラー]\n\nメッセージの制御コードが正しくありません。"},
      {900030, "[内部エラー]\n\n式の演算子が正しくありません。"},
      {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {900050, "[内部エラー]\n\n命令番号が正しくありません。"},
      {900070, "[内部エラー]\n\n変数宣言の変数番号が範囲外です。"},
      {901000, "タイトルが長すぎます。(最大 128 バイト)"},
      {901020, "画面サイズまたはスレッドモードの設定が正しくありません。"},
      {901030, "スクリプト一覧の番号が正しくありません。"},
      {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
  };
  std::vector<mbn::ErrorTextDesc> out;
  // Each UTF-8 message is passed through utf8_to_cp932 before it is stored, so the descriptors
  // carry the converted bytes, not the source text.
  for (const auto& [number, text] : kTexts) out.push_back({number, utf8_to_cp932(text)});
  return out;
}

// Decides a system value's type and dimensions from its number alone. For example, n = 12 gives
// type 3 with sizes {256}, n = 0 keeps the default type with sizes {16}, and n = 5 keeps both
// defaults.
SystemValue system_value(int n) {
  SystemValue v;
  switch (n) {
    // Numbers 10, 35 and 39 get type 2. The case list below gives type 3, and every other number
    // keeps SystemValue's default type.
    case 10: case 35: case 39: v.type = 2; break;
    // These numbers get type 3, and standard_system_declarations also gives such values a text
    // expression.
    case 12: case 14: case 36: case 40: case 50: case 51: case 58: case 59: case 61: case 63: case 64:
    case 65: case 66: case 67: v.type = 3; break;
    default: break;
  }
  // Values read by element need dimensions, or the evaluator refuses the index.
  switch (n) {
    // Each case gives a single dimension. A number not listed keeps the default sizes, so indexing
    // it by element is refused.
    case 0: v.sizes = {16}; break;
    case 1: v.sizes = {2}; break;
    case 12: case 14: v.sizes = {256}; break;
    // The six numbers 34 to 36 and 38 to 40 each get 9 elements whatever their type, mixing the
    // default type with types 2 and 3.
    case 34: case 35: case 36: case 38: case 39: case 40: v.sizes = {9}; break;
    case 63: v.sizes = {65536}; break;
    case 78: v.sizes = {1024}; break;
    // The three groups 210 to 214, 344 to 348 and 477 to 481 share one layout. Their first four
    // numbers get 16 elements and their fifth (214, 348 and 481) gets 512, as the next case shows.
    case 210: case 211: case 212: case 213: case 344: case 345: case 346: case 347:
    case 477: case 478: case 479: case 480: v.sizes = {16}; break;
    case 214: case 348: case 481: v.sizes = {512}; break;
    default: break;
  }
  return v;
}

// Emits one declaration for every system value number 0 to 999, in order, so the result always has
// 1000 entries and entry n declares variable n.
std::vector<mbn::DeclarationDesc> standard_system_declarations() {
  std::vector<mbn::DeclarationDesc> out;
  for (int n = 0; n < 1000; ++n) {
    SystemValue v = system_value(n);
    mbn::DeclarationDesc d;
    // Every entry uses kind 1 and script 0. Only the variable number, type and sizes vary, as
    // taken from system_value(n).
    d.kind = 1;
    d.script = 0;
    // Narrowing to uint16_t is lossless because n never exceeds 999.
    d.variable = uint16_t(n);
    d.type = v.type;
    d.sizes = v.sizes;
    // Only type 3 values carry a text_expression, built by ExpressionBuilder from an empty text.
    // Other types leave that field at its default.
    if (v.type == 3) d.text_expression = mbn::ExpressionBuilder().text("").bytes();
    out.push_back(d);
  }
  return out;
}

}  // namespace mv::asmtool
