/*
 * Gets a sound file's bytes for the sound thread. A headless run reads at once. A threaded run
 * keeps one SoundFileRequest in SoundState: take_sound_file marks a name as asked,
 * serve_sound_file_request on the frame thread reads it with the lock released and stores ready or
 * failed, and the next take_sound_file for that name collects the result.
 */
#include "sound/sound_files.h"

#include "host/engine_records.h"
#include "resource/file_access.h"
#include "sound/sound_queue.h"
#include "sound/sound_state.h"

namespace mv {
namespace {

// The search of every source, reporting only what goes wrong while reading.
int read_resource(Engine& engine, const std::string& name, std::vector<uint8_t>& bytes) {
  FileImage image;
  // Any nonzero result becomes -1, and `bytes` is left untouched.
  if (load_file_image(engine, image, name, false, true) != 0) return -1;
  bytes = std::move(image.data);
  return 0;
}

}  // namespace

int take_sound_file(SoundState& s, const std::string& name, std::vector<uint8_t>& bytes) {
  if (!s.threaded) return read_resource(*s.engine, name, bytes);
  SoundFileRequest& f = s.file;
  // Only a finished result for this same name is collected; taking it empties the request.
  if (f.name == name && (f.stage == SoundFileRequest::Stage::ready || f.stage == SoundFileRequest::Stage::failed)) {
    bool ready = f.stage == SoundFileRequest::Stage::ready;
    bytes = std::move(f.bytes);
    f = SoundFileRequest{};
    return ready ? 0 : -1;
  }
  // A pending request for any name is left alone; a finished one for another name is discarded and
  // replaced by this name.
  if (f.stage != SoundFileRequest::Stage::asked) {
    f = SoundFileRequest{};
    f.stage = SoundFileRequest::Stage::asked;
    f.name = name;
  }
  return 1;
}

void serve_sound_file_request(Engine& engine) {
  SoundState* s = sound_state(engine);
  if (!s || !s->threaded) return;
  std::string name;
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    if (s->file.stage != SoundFileRequest::Stage::asked) return;
    name = s->file.name;
  }
  std::vector<uint8_t> bytes;
  int r = read_resource(engine, name, bytes);
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    // The request may have been replaced while the file was read unlocked, and a stale result is
    // dropped.
    if (s->file.stage != SoundFileRequest::Stage::asked || s->file.name != name) return;
    s->file.bytes = std::move(bytes);
    s->file.stage = r == 0 ? SoundFileRequest::Stage::ready : SoundFileRequest::Stage::failed;
  }
  wake_sound_thread(*s);
}

}  // namespace mv
