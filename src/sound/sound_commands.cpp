/*
 * The script commands for sound nodes, registered as 65, 66 and 67. sound_object finds or creates
 * the node at a path and loads a file from argument 3 by waiting on a load entry. It then posts
 * one queue entry for each other argument present and waits only on a play. delete_sound unloads,
 * then under the engine lock silences the channel, drops its queued entries and unlinks the node.
 * get_sound_info copies channel fields under the lock and stores the one asked for into the result
 * variable.
 */
#include "sound/sound_commands.h"

#include <memory>
#include <string>

#include "graphics/image_decoding.h"
#include "host/engine_records.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "resource/file_access.h"
#include "resource/pack_archive.h"
#include "script/arguments.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "sound/sound_channel.h"
#include "sound/sound_channels.h"
#include "sound/sound_queue.h"
#include "sound/sound_state.h"

namespace mv {
namespace {

namespace err {
constexpr uint32_t no_memory = 100010;
constexpr uint32_t not_a_sound = 100030;
constexpr uint32_t container_path = 101292;
constexpr uint32_t pack_open = 901040;
}  // namespace err

// Argument slot indices; get_sound_info also reads slots 2 ... 21 by number, as the field to
// report.
enum Arg {
  kName = 0, kNumber = 1, kAudible = 2, kFile = 3, kPlay = 4, kFade = 5, kStart = 6, kLoopStart = 7,
  kEnd = 8, kLoopCount = 9, kVolume = 10, kPan = 11, kFrequency = 12, kResult = 22,
};

// Without sound enabled in the configuration and a mixer, sound_object returns 0 without doing
// anything.
bool sound_on(const Engine& engine) {
  return script_set(engine).config.sound_enabled != 0 && sound_state(engine) != nullptr && sound_state(engine)->mixer;
}


// The sound path of arguments 0 and 1 against the sound base: 1 a group, 0 a sound, -1 reported.
int resolve_sound_path(Engine& engine, std::string& path) {
  return normalize_node_path(engine, path, object_name(argument_slots(engine), kName, kNumber), object_trees(engine).sound_base,
                             false);
}

// The search steps of the resource reader without reading: 1 found, 0 not found, -1 reported.
int find_resource(Engine& engine, FileImage& image, const std::string& name) {
  image = FileImage{};
  // Search order: preloaded files, compiler files, then packs before loose files in appended mode
  // and loose files before packs otherwise. A later source is tried only while the earlier ones
  // found nothing.
  int found = find_in_preloaded(engine, image, name);
  if (!found) found = find_in_compiler_files(engine, image, name);
  if (!found) {
    if (pack_state(engine).appended_mode) {
      found = find_in_packs(engine, image, name);
      if (found == 0) found = find_loose_file(engine, image, name, true);
    } else {
      found = find_loose_file(engine, image, name, true);
      if (!found) found = find_in_packs(engine, image, name);
    }
  }
  // -2 is a pack archive that could not be opened; it is reported with that archive's path.
  if (found == -2) {
    report_error_unlocated(engine, err::pack_open, true, {pack_archive_path(engine, image.archive_number)});
    return -1;
  }
  // With no content type recorded, the type is taken from the name.
  if (found > 0 && image.content_type == ContentType::none) image.content_type = content_type_for_name(name);
  return found > 0 ? 1 : 0;
}

// The file a name stands for: the name itself with a sound extension, else the name with each
// extension of the configuration's order. 1 found (name and type set), 0 none, -1 reported.
int find_sound_file(Engine& engine, const std::string& wanted, std::string& found, ContentType& type) {
  FileImage image;
  auto try_name = [&](const std::string& name) {
    int r = find_resource(engine, image, name);
    if (r == 1) {
      found = name;
      type = image.content_type;
    }
    return r;
  };
  // A name already ending in .wav or .ogg is tried only as it stands.
  if (has_extension(wanted, ".wav") || has_extension(wanted, ".ogg")) return try_name(wanted);
  // Two configured slots are tried, 1 for .wav and 2 for .ogg, and other codes are skipped. The
  // order {2, 1} for "intro" tries intro.ogg, then intro.wav. A found file or a reported error
  // ends the search.
  for (int i = 0; i < 2; ++i) {
    uint8_t code = script_set(engine).config.sound_search_order[i];
    if (code != 1 && code != 2) continue;
    int r = try_name(wanted + (code == 1 ? ".wav" : ".ogg"));
    if (r != 0) return r;
  }
  return 0;
}

// Posts an entry and waits for it: 0, or -1 when it was dropped or the ticks ended.
int post_and_wait(Engine& engine, NamedNode* node, uint8_t kind, int32_t parameter, const std::string& name = {}) {
  return wait_sound_command(engine, post_sound_command(engine, node, kind, parameter, name));
}

NamedNode* create_sound(Engine& engine, const std::string& path) {
  // The node is built outside the engine lock; the lock is taken only to link it under the
  // resolved parent, which then owns it. Its name is the path's last component.
  NamedNode* parent = resolve_parent_path(engine, path, object_trees(engine).sound.get());
  if (!parent) return nullptr;
  auto node = std::make_unique<NamedNode>();
  size_t cut = path.rfind('/');
  node->set_name(cut == std::string::npos ? path : path.substr(cut + 1));
  node->set_payload(std::make_unique<SoundChannel>());
  NamedNode* n = node.release();
  std::lock_guard<std::mutex> hold(engine_lock(engine));
  insert_child(parent, n, 1);
  return n;
}

// Argument 3: a new file for the sound. 0 loaded (or nothing found), 1 not found, -1 failed.
int load_file_argument(Engine& engine, NamedNode* node, SoundChannel& c, const std::string& file) {
  int8_t state;
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    state = c.state;
  }
  // A sound that is not idle is unloaded first, and the load waits for that.
  if (state != kIdle && post_and_wait(engine, node, kSoundUnload, 0) != 0) return -1;
  std::string wanted = normalize_image_name(file);
  std::string found;
  ContentType type = ContentType::none;
  int r = find_sound_file(engine, wanted, found, type);
  // Not found returns 1, which makes sound_object return without applying any other argument.
  if (r <= 0) return r < 0 ? -1 : 1;
  SoundFormat format = type == ContentType::wav ? SoundFormat::wav : type == ContentType::ogg ? SoundFormat::ogg
                                                                                             : SoundFormat::none;
  if (format == SoundFormat::none) {
    report_error(engine, err::not_a_sound, true, {ErrorValue(current_command_name(engine)), ErrorValue(found)});
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    c.format = format;
  }
  return post_and_wait(engine, node, kSoundLoad, 0, found) == 0 ? 0 : -1;
}

int32_t value32(const ArgumentSlot* s) { return int32_t(s->value); }

}  // namespace

int8_t sound_object(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  if (!sound_on(engine)) return 0;
  const ArgumentSlots& a = argument_slots(engine);
  std::string path;
  int kind = resolve_sound_path(engine, path);
  if (kind < 0) return -1;
  if (kind == 1) {
    report_error(engine, err::container_path, true, {ErrorValue(current_command_name(engine)), ErrorValue(path)});
    return -1;
  }
  NamedNode* node = find_node(engine, object_trees(engine).sound.get(), path, 0);
  if (!node) {
    if (!a.has(kFile)) return 0;
    node = create_sound(engine, path);
    if (!node) return -1;
  }
  SoundChannel* c = sound_channel_of(node);
  if (!c) {
    report_error(engine, err::no_memory, true);
    return -1;
  }
  if (const ArgumentSlot* file = a.find(kFile)) {
    int r = load_file_argument(engine, node, *c, file->text);
    if (r < 0) return -1;
    if (r > 0) return 0;  // no such file: nothing more happens
  }
  auto post = [&](uint8_t k, int32_t p) { post_sound_command(engine, node, k, p); };
  if (const ArgumentSlot* s = a.find(kAudible)) {
    int32_t volume;
    {
      std::lock_guard<std::mutex> hold(engine_lock(engine));
      // Audible is stored directly, and the current volume is posted again so the device level is
      // recomputed with it.
      c->audible = int8_t(s->value);
      volume = c->volume;
    }
    post(kSoundSetVolume, volume);
  }
  if (const ArgumentSlot* s = a.find(kStart)) post(kSoundSetStart, value32(s));
  if (const ArgumentSlot* s = a.find(kLoopStart)) post(kSoundSetLoopPosition, value32(s));
  if (const ArgumentSlot* s = a.find(kEnd)) post(kSoundSetEnd, value32(s));
  if (const ArgumentSlot* s = a.find(kLoopCount)) {
    {
      std::lock_guard<std::mutex> hold(engine_lock(engine));
      // The main thread's loop count is written here and the value is also posted to the queue.
      c->loop_count = value32(s);
    }
    post(kSoundSetLoopCount, value32(s));
  }
  if (const ArgumentSlot* s = a.find(kPan)) post(kSoundSetPan, value32(s));
  if (const ArgumentSlot* s = a.find(kFrequency)) post(kSoundSetFrequency, value32(s));
  // With a play argument, the volume becomes the fade target that the play's fade reaches; without
  // one, it is set at once.
  if (const ArgumentSlot* s = a.find(kVolume)) post(a.has(kPlay) ? kSoundSetFadeTarget : kSoundSetVolume, value32(s));
  if (const ArgumentSlot* s = a.find(kPlay)) {
    int32_t fade = int32_t(a.value_or(kFade, 0));
    // Only a play is waited for, so its failure fails the command; a stop is posted and left. The
    // fade defaults to 0 ms.
    if (s->value == 1) {
      if (post_and_wait(engine, node, kSoundPlay, fade) != 0) return -1;
    } else {
      post(kSoundStop, fade);
    }
  }
  return 0;
}

int8_t delete_sound(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  std::string path;
  if (resolve_sound_path(engine, path) < 0) return -1;
  NamedNode* node = find_node(engine, object_trees(engine).sound.get(), path, 0);
  SoundChannel* c = sound_channel_of(node);
  if (!c) return 0;
  int r = post_and_wait(engine, node, kSoundUnload, 0);
  // Declared outside the locked block, so the node is destroyed only after the engine lock is
  // released.
  std::unique_ptr<NamedNode> gone;
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    // Whatever the thread did not get to: entries still queued for the node die with it.
    if (SoundState* s = sound_state(engine)) {
      if (s->mixer) silence_and_release(*s, *c);
      forget_sound_node(*s, node);
    }
    gone = unlink_node(node);
  }
  // The node is removed even when the unload entry failed; only the return value reports it.
  return r == 0 ? 0 : -1;
}

int8_t get_sound_info(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* result = a.find(kResult);
  std::string path;
  if (resolve_sound_path(engine, path) < 0) return -1;
  NamedNode* node = find_node(engine, object_trees(engine).sound.get(), path, 0);
  SoundChannel* c = sound_channel_of(node);
  // The path is resolved even without a result slot, but nothing is stored.
  if (!result) return 0;
  const int number = result->variable;
  const int64_t element = result->element;
  if (!c) {
    // A missing sound clears the result element.
    clear_variable_element(engine, number, element);
    return 0;
  }
  // The fields are copied under the lock; the stores happen outside it.
  SoundChannel f;
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    f.file_name = c->file_name;
    f.format = c->format;
    f.audible = c->audible;
    f.state = c->state;
    f.volume = c->volume;
    f.pan = c->pan;
    f.frequency = c->frequency;
    f.start_position = c->start_position;
    f.loop_position = c->loop_position;
    f.end_position = c->end_position;
    f.loop_count = c->loop_count;
    f.passes_done = c->passes_done;
    f.played_bytes = c->played_bytes;
    f.bytes_per_second = c->bytes_per_second;
    f.length = c->length;
    f.format_block = c->format_block;
  }
  const bool loaded = f.format != SoundFormat::none;
  // A number into a text variable reports 101140, which stops the engine.
  auto number_value = [&](int64_t v) -> int8_t {
    store_number_result(engine, number, element, v);
    return stop_requested(engine) ? -1 : 0;
  };
  const struct {
    int id;
    int64_t value;
  } first_of[] = {
      {2, loaded ? 1 : 0},           {3, loaded ? f.audible : 0},   {4, f.state >= kFading ? 1 : 0},
      {5, loaded ? f.volume : 0},    {6, loaded ? f.pan : 0},       {7, loaded ? f.frequency : 0},
  };
  // Slots 2 ... 7 are checked first, and only the first one present is stored and returned. An
  // unloaded sound reports 0 for each of them except 4, which goes by state alone.
  for (const auto& q : first_of)
    if (a.has(q.id)) return number_value(q.value);

  // Each remaining slot present stores into the same element, later ones overwriting earlier, and
  // the result is that of the last store.
  int8_t r = 0;
  if (a.has(9)) r = number_value(int64_t(f.format));
  if (a.has(8)) r = int8_t(store_text_element(engine, number, element, f.file_name));
  if (a.has(10)) r = number_value(f.start_position);
  if (a.has(11)) r = number_value(f.loop_position);
  if (a.has(12)) r = number_value(f.end_position);
  if (a.has(13)) r = number_value(f.loop_count);
  if (a.has(14)) r = number_value(f.passes_done);
  if (a.has(15)) {
    // Without a rate, a text variable is given the number 0 and any other type is cleared.
    // Otherwise the position is in ms: 352800 bytes at 176400 bytes/s stores 2000.
    if (f.bytes_per_second == 0) {
      VariableRecord* v = variable_record(engine, number);
      if (v && v->type == VariableType::text) r = number_value(0);
      else clear_variable_element(engine, number, element);
    } else {
      r = number_value(f.played_bytes * 1000 / f.bytes_per_second);
    }
  }
  if (a.has(16)) r = number_value(f.length);
  if (a.has(17)) r = number_value(f.format_block.channels);
  if (a.has(18)) r = number_value(f.format_block.bits);
  if (a.has(19)) r = number_value(f.format_block.rate);
  if (a.has(20)) r = number_value(f.bytes_per_second);
  if (a.has(21)) r = number_value(f.bytes_per_second);
  return r;
}

// The command numbers the interpreter dispatches to each handler.
void register_sound_commands(Engine& engine) {
  register_command(engine, 65, sound_object);
  register_command(engine, 66, delete_sound);
  register_command(engine, 67, get_sound_info);
}

}  // namespace mv
