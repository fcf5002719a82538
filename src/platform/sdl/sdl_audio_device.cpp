// The SDL audio output. SDL calls back on its own thread; the renderer is set before the device
// is unpaused and cleared only after SDL_CloseAudioDevice has returned, so the callback never
// sees it change.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/audio_device.h"
#include "platform/sound_output_probe.h"

namespace mv {
namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 1024;

class SdlAudioDevice final : public AudioDevice {
 public:
  ~SdlAudioDevice() override {
    stop();
    if (initialized_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool open(std::string* driver) {
    // A driver the user named is tried as named; else nowhere to play goes straight to the dummy.
    const bool nowhere = !std::getenv("SDL_AUDIODRIVER") && !sound_output_possible();
    if (nowhere) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    const int status = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (nowhere) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (status != 0) return false;
    initialized_ = true;
    if (!open_device()) {
      // No card (or no server) for the chosen driver: the dummy driver still keeps time.
      SDL_AudioQuit();
      if (SDL_AudioInit("dummy") != 0 || !open_device()) return false;
    }
    if (driver) {
      const char* name = SDL_GetCurrentAudioDriver();
      *driver = name ? name : "";
    }
    return true;
  }
  int32_t rate() const override { return obtained_.freq; }
  int32_t period_frames() const override { return obtained_.samples; }
  bool start(AudioRenderer renderer) override {
    if (!device_) return false;
    renderer_ = std::move(renderer);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  void stop() override {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    renderer_ = nullptr;
  }

 private:
  bool open_device() {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kFrames;
    want.callback = &SdlAudioDevice::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_, 0);
    return device_ != 0;
  }
  static void callback(void* self, Uint8* stream, int len) {
    auto* d = static_cast<SdlAudioDevice*>(self);
    if (!d->renderer_) {
      std::memset(stream, 0, size_t(len));
      return;
    }
    d->renderer_(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
  }

  bool initialized_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  AudioRenderer renderer_;
};

}  // namespace

std::unique_ptr<AudioDevice> open_sdl_audio_device(std::string* driver) {
  auto device = std::make_unique<SdlAudioDevice>();
  if (!device->open(driver)) return nullptr;
  return device;
}

}  // namespace mv
