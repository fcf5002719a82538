// Video sources against a plain codec-library loop, on 1280 x 720 clips that ffmpeg makes when
// the benchmark starts (MPEG-4 XviD with a keyframe every 30 frames, and MJPEG, all keyframes):
// - sequential frames into a picture buffer through a video source, and the same decode plus
//   bilinear conversion to bottom-up BGRA written directly against the library (items = frames);
// - random jumps: the frames decoded per jump against the goal k - (keyframe at or before k) + 1;
// - the video window playing the clip into a 1280 x 720 rectangle (items = movie frames), and
//   into a rectangle twice the window's size of which a quarter shows; on a
//   clip with MP3 sound too, with sound off and with the sound decoded, resampled to the mixer's
//   44.1 kHz and mixed on a memory device (the difference is what the sound costs).
// Skips (with a message) when ffmpeg is not installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/display_tree.h"
#include "graphics/video_window.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/video_decoder.h"
#include "platform/window_system.h"
#include "script/compiled_set.h"
#include "sound/sound_system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace mv;

constexpr int kWidth = 1280, kHeight = 720, kFrames = 90, kGop = 30;

struct Clip {
  const char* name;
  const char* codec_options;
  int gop;
  bool sound = false;  // a 48 kHz stereo MP3 track: only the window benchmarks run
};
const Clip kClips[] = {
    {"mpeg4", "-c:v mpeg4 -vtag XVID -q:v 4 -g 30 -bf 0", kGop},
    {"mjpeg", "-c:v mjpeg -q:v 4", 1},
    {"mpeg4_mp3", "-c:v mpeg4 -vtag XVID -q:v 4 -g 30 -bf 0 -c:a libmp3lame -b:a 192k", kGop, true},
};

std::string clip_path(const Clip& clip) { return std::string("/tmp/mv_bench_video_") + clip.name + ".avi"; }

bool make_clip(const Clip& clip) {
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=3 " +
                    std::string(clip.sound ? "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 2 " : "") +
                    clip.codec_options + " " + clip_path(clip) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::shared_ptr<const std::vector<uint8_t>> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The clip as a video source read from memory; null (the benchmark skipped) when it is missing.
std::unique_ptr<VideoSource> open_clip(benchmark::State& state, const Clip& clip) {
  auto bytes = read_all(clip_path(clip));
  std::unique_ptr<VideoSource> source;
  if (bytes->empty() || library_video_decoder().open_avi(memory_read_file(bytes), source) != VideoOpenStatus::ok)
    state.SkipWithError("clip missing (ffmpeg not installed?)");
  return source;
}

void SourceSequential(benchmark::State& state, const Clip* clip) {
  std::unique_ptr<VideoSource> source = open_clip(state, *clip);
  if (!source) return;
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4 + 4);
  int64_t frames = 0;
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) source->show_frame(k, pixels.data());
    frames += kFrames;
  }
  state.SetItemsProcessed(frames);
}

// The yardstick: the library's own demux, decode and conversion, one thread, same flags.
void PlainLoop(benchmark::State& state, const Clip* clip) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4 + 4);
  int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clip_path(*clip).c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("clip missing (ffmpeg not installed?)");
      return;
    }
    int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* dec = avcodec_find_decoder(fmt->streams[si]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, fmt->streams[si]->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kWidth, kHeight,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {pixels.data() + size_t(kHeight - 1) * kWidth * 4};
        int stride[4] = {-kWidth * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        ++frames;
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == si) avcodec_send_packet(ctx, pkt);
      av_packet_unref(pkt);
      drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
  }
  state.SetItemsProcessed(frames);
}

void RandomJumps(benchmark::State& state, const Clip* clip) {
  std::unique_ptr<VideoSource> source = open_clip(state, *clip);
  if (!source) return;
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4 + 4);
  std::mt19937 random(7);
  int64_t jumps = 0, decoded = 0, goal = 0;
  for (auto _ : state) {
    const int64_t k = int64_t(random() % kFrames);
    const int64_t before = source->frames_decoded();
    source->show_frame(k, pixels.data());
    decoded += source->frames_decoded() - before;
    goal += k - k / clip->gop * clip->gop + 1;
    ++jumps;
  }
  state.counters["decoded_per_jump"] = double(decoded) / double(jumps);
  state.counters["goal_per_jump"] = double(goal) / double(jumps);
}

// The video window playing the clip into a 1280 x 720 rectangle of a headless window 0:
// decode, conversion at the rectangle's size and the copy through the presenter (items =
// movie frames). With `sound`, sound runs on a memory device ticked by the virtual clock.
// With `spill`, the rectangle is twice the window's size, centred: only the visible quarter
// is stretched, from the picture at the movie's own size.
void WindowFrames(benchmark::State& state, const Clip* clip, bool sound, bool spill) {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  DiskFileSystem files("/tmp");
  HeadlessWindowSystem windows{kWidth, kHeight};
  MemoryAudioDevice device;
  PlatformServices services{&clock, &dialogs, &files};
  services.window_system = &windows;
  services.audio = &device;
  Engine engine(services);
  engine.scripts->config.width = kWidth;
  engine.scripts->config.height = kHeight;
  engine.scripts->config.sound_enabled = sound ? 1 : 0;
  if (open_main_window(engine) != 0 || create_startup_display_tree(engine, kWidth, kHeight) != 0) {
    state.SkipWithError("no headless window");
    return;
  }
  start_sound(engine, SoundTicks::frames);
  attach_window_screens(engine);
  show_engine_window(engine, 0);
  const std::string name = clip_path(*clip).substr(5);  // below /tmp
  int64_t frames = 0;
  const HeadlessWindowSystem::Window* shown = windows.window(engine.windows->windows[0].handle);
  for (auto _ : state) {
    const int64_t presents_before = shown->presents;
    VideoWindowRequest play;
    play.file = name;
    play.control = 1;
    if (spill) {
      play.x = {{0, -kWidth / 2}};
      play.y = {{0, -kHeight / 2}};
      play.width = {{0, 2 * kWidth}};
      play.height = {{0, 2 * kHeight}};
    }
    if (play_video_window(engine, play) != 0) {
      state.SkipWithError("clip missing (ffmpeg not installed?)");
      return;
    }
    for (int k = 1; k < kFrames && video_window_playing(engine); ++k) {
      clock.advance(34);  // just past each 30 fps picture's time
      tick_video_window(engine, false);
    }
    // The pictures drawn: with sound the movie's time moves in the device's 20 ms steps, so a
    // tick may draw none.
    frames += shown->presents - presents_before;
    close_video_window(engine);
  }
  state.SetItemsProcessed(frames);
  stop_sound(engine);
}

}  // namespace

int main(int argc, char** argv) {
  quiet_video_library_log();
  for (const Clip& clip : kClips) {
    if (!make_clip(clip)) std::fprintf(stderr, "ffmpeg could not make the %s clip: its benchmarks skip\n", clip.name);
    benchmark::RegisterBenchmark((std::string("WindowFrames/") + clip.name).c_str(), WindowFrames, &clip, false, false)
        ->Unit(benchmark::kMillisecond);
    if (clip.sound) {
      benchmark::RegisterBenchmark((std::string("WindowFramesSound/") + clip.name).c_str(), WindowFrames, &clip, true,
                                   false)
          ->Unit(benchmark::kMillisecond);
      continue;
    }
    benchmark::RegisterBenchmark((std::string("WindowFramesSpill/") + clip.name).c_str(), WindowFrames, &clip, false, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("SourceSequential/") + clip.name).c_str(), SourceSequential, &clip)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("PlainLoop/") + clip.name).c_str(), PlainLoop, &clip)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("RandomJumps/") + clip.name).c_str(), RandomJumps, &clip)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Clip& clip : kClips) std::remove(clip_path(clip).c_str());
  return 0;
}
