// The save commands in real games: the edge cases of the commands, a context snapshot kept in a
// save file, image blocks loaded over objects that a window or the message text uses or that
// play a video, and a save file kept open between loads.
#include <gtest/gtest.h>

#include <cerrno>

#include "graphics/display_tree.h"
#include "graphics/image_decoding.h"
#include "graphics/screenshot.h"
#include "platform/video_decoder.h"
#include "save/save_commands.h"
#include "save_game.h"
#include "script/compiled_set.h"
#include "script/named_tree.h"
#include "support/test_paths.h"

namespace mv {
namespace {

struct EdgeCase {
  const char* name;
  const char* body;  // after SYSTEM_START; "end_engine" follows
  uint32_t error;    // 0: runs to the end without a report
};

TEST(SaveCommands, EdgeCasesReportTheirErrors) {
  const char* declarations =
      "global int i = 1\n"
      "global text t[3, 5] = \"x\"\n"
      "global text u[5, 3] = \"y\"\n";
  const EdgeCase cases[] = {
      {"the same block twice before writing", "save_blocks block = 5, variable = i\n save_blocks block = 5, variable = i\n",
       102170},
      {"a block never saved", "save_blocks block = 1, variable = i, file = \"f\"\n load_block file = \"f\", block = 2, variable = i\n",
       102110},
      {"a file that does not exist", "load_block file = \"none\", block = 1, variable = i\n", 102100},
      {"a name of 33 bytes", "save_blocks file = \"abcdefghijklmnopqrstuvwxyz0123456\"\n", 102160},
      {"a name of 32 bytes", "save_blocks file = \"abcdefghijklmnopqrstuvwxyz012345\"\n", 0},
      {"a name with a folder", "save_blocks file = \"a/b\"\n", 102150},
      {"a name with a backslash", "save_blocks file = \"a\\\\b\"\n", 102150},
      // The second byte of this character is a backslash; it is no folder separator.
      {"a double-byte name", "save_blocks block = 1, variable = i, file = x\"835c\"\n"
                             "load_block file = x\"835C2e5344\", block = 1, variable = i\n", 0},
      {"a 3 x 5 text array into a 5 x 3 one",
       "save_blocks block = 1, variable = ref(t), file = \"f\"\n load_block file = \"f\", block = 1, variable = ref(u)\n",
       108090},
      {"a whole array into one element",
       "save_blocks block = 1, variable = ref(t), file = \"f\"\n load_block file = \"f\", block = 1, variable = t[1, 1]\n",
       108080},
      {"an integer into a text", "save_blocks block = 1, variable = i, file = \"f\"\n load_block file = \"f\", block = 1, variable = t[0, 0]\n",
       102120},
      {"a variable block into an object",
       "set_display_object name = \"o/\", width = 2, height = 2, priority = 1\n"
       "save_blocks block = 1, variable = i, file = \"f\"\n load_block file = \"f\", block = 1, object = \"o/\"\n",
       108100},
      {"an image block into a variable",
       "set_display_object name = \"o/\", width = 2, height = 2, priority = 1\n"
       "save_blocks block = 1, object = \"o/\", file = \"f\"\n load_block file = \"f\", block = 1, variable = i\n",
       108050},
      {"a missing object", "save_blocks block = 1, object = \"nothing\"\n", 101250},
      {"the display root",
       "set_display_object name = \"o/\", width = 2, height = 2, priority = 1\n"
       "save_blocks block = 1, object = \"o/\", file = \"f\"\n load_block file = \"f\", block = 1, object = \":\"\n",
       101250},
      {"discarded blocks can be made again",
       "save_blocks block = 5, variable = i\n discard_pending_blocks\n save_blocks block = 5, variable = i\n", 0},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    test::SaveGame game(files, std::string(declarations) + "SYSTEM_START:\n " + c.body + " end_engine\n");
    game.run();
    if (c.error)
      EXPECT_TRUE(game.reported(c.error)) << (game.errors().empty() ? 0u : game.errors()[0]);
    else
      EXPECT_TRUE(game.errors().empty()) << game.errors()[0];
  }
}

// Block numbers index the slots and the file's table: without the command table's range class
// they are still refused.
TEST(SaveCommands, BlockNumbersOutsideTheTableAreRefusedWithoutTheRangeClass) {
  for (const char* block : {"0", "1025", "-1", "4294967297"}) {
    for (const char* command : {"save_blocks", "load_block"}) {
      SCOPED_TRACE(std::string(command) + " " + block);
      MemoryFileSystem files;
      test::SaveGame game(files, std::string("global int i = 1\nSYSTEM_START:\n    ") + command +
                                     " file = \"f\", block = " + block + ", variable = i\n    end_engine\n");
      for (int c : {kLoadBlockCommand, kSaveBlocksCommand}) game.engine.scripts->commands[size_t(c)].range_classes[1] = 0;
      game.run();
      ASSERT_FALSE(game.errors().empty());
      EXPECT_EQ(game.errors()[0], 101000u);
    }
  }
}

TEST(SaveCommands, VariablesRoundTripThroughAFile) {
  MemoryFileSystem files;
  test::SaveGame save(files,
                      "global int a[2, 2] = 0\n"
                      "global real r = 0.0\n"
                      "global text t[3] = \"\"\n"
                      "SYSTEM_START:\n"
                      "    a[0, 1] = 9223372036854775807\n    a[1, 1] = -5\n    r = 2.5\n"
                      "    t[0] = \"ゲーム\"\n    t[2] = \"end\"\n"
                      "    save_blocks block = 1, variable = ref(a)\n"
                      "    save_blocks block = 2, variable = r\n"
                      "    save_blocks block = 3, variable = ref(t)\n"
                      "    save_blocks block = 4, variable = t[2], file = \"v\"\n"
                      "    end_engine\n");
  save.run();
  ASSERT_TRUE(save.errors().empty());
  test::SaveGame load(files,
                      "global int a[2, 2] = 1\n"
                      "global real r = 1.0\n"
                      "global text t[3] = \"old\"\n"
                      "global real r2[3] = 7.0\n"
                      "global text single[4] = \"\"\n"
                      "SYSTEM_START:\n"
                      "    load_block file = \"v\", block = 1, variable = ref(a)\n"
                      "    load_block file = \"v\", block = 2, variable = r\n"
                      "    load_block file = \"v\", block = 2, variable = r2[2]\n"
                      "    load_block file = \"v\", block = 3, variable = ref(t)\n"
                      "    load_block file = \"v\", block = 4, variable = single[3]\n"
                      "    end_engine\n");
  load.run();
  ASSERT_TRUE(load.errors().empty()) << load.errors()[0];
  EXPECT_EQ(load.integer(1000, 0), 0);
  EXPECT_EQ(load.integer(1000, 1), INT64_MAX);
  EXPECT_EQ(load.integer(1000, 3), -5);
  EXPECT_EQ(load.real(1001), 2.5);
  EXPECT_EQ(load.text(1002, 0), "\x83\x51\x81\x5b\x83\x80");
  EXPECT_EQ(load.text(1002, 1), "");
  EXPECT_EQ(load.text(1002, 2), "end");
  // A single element lands in the element the reference names, texts as well as numbers.
  EXPECT_EQ(load.real(1003, 1), 7.0);
  EXPECT_EQ(load.real(1003, 2), 2.5);
  EXPECT_EQ(load.text(1004, 0), "");
  EXPECT_EQ(load.text(1004, 3), "end");
}

// A thread's snapshot kept in a save file: a later run restores it and the thread goes on
// from its wait, as the thread of the first run would have.
TEST(SaveCommands, ThreadSnapshotSavedLoadedAndRestoredContinues) {
  const std::string source =
      "global int mode = 0\n"
      "global text snap = \"\"\n"
      "global text log = \"\"\n"
      "global int hits = 0\n"
      "global int done = 0\n"
      "SYSTEM_START:\n"
      "    if mode == 0\n"
      "        thread_set name = \"w\", label = \"work\"\n"
      "        while hits == 0\n"
      "            wait frames = 1\n"
      "        end\n"
      "        thread_query name = \"w\", result = snap, snapshot = 1\n"
      "        save_blocks block = 7, variable = snap, file = \"snap\"\n"
      "    else\n"
      "        load_block file = \"snap\", block = 7, variable = snap\n"
      "        thread_set name = \"copy\", label = \"idle\", snapshot = snap\n"
      "        while done == 0\n"
      "            wait frames = 1\n"
      "        end\n"
      "    end\n"
      "    end_engine\n"
      "idle:\n"
      "    log = log + \" idle\"\n"
      "    return\n"
      "work:\n"
      "    loop 3\n"
      "        hits = loop_count\n"
      "        wait frames = 1\n"
      "        log = log + \" \" + str(loop_count)\n"
      "    end\n"
      "    done = 1\n"
      "    return\n";
  MemoryFileSystem files;
  test::SaveGame first(files, source);
  first.run();
  ASSERT_TRUE(first.errors().empty());
  const std::string snap = first.text(1001);
  ASSERT_FALSE(snap.empty());

  test::SaveGame second(files, source);
  store_integer_element(second.engine, 1000, 0, 1);
  second.run();
  ASSERT_TRUE(second.errors().empty()) << second.errors()[0];
  EXPECT_EQ(second.text(1001), snap);
  // Restored inside the first pass of the loop: it logs that pass and the two after it.
  EXPECT_EQ(second.text(1002), " 1 2 3");
}

// A picture file of width x height whose pixels count up from `seed`.
void add_picture(MemoryFileSystem& files, const char* name, int width, int height, int seed) {
  DisplayObject picture;
  ASSERT_TRUE(allocate_pixels(picture, width, height));
  for (int i = 0; i < width * height * 4; ++i) picture.pixels[size_t(i)] = uint8_t(seed + i * 7);
  std::vector<uint8_t> png;
  ASSERT_TRUE(encode_png(picture, false, png));
  files.add_file(name, png);
}

// Saves "saved.png" shown as "pic" into block 1 of "img"; the saved object's pixels.
void save_picture_block(MemoryFileSystem& files, std::vector<uint8_t>& pixels) {
  test::SaveGame save(files,
                      "SYSTEM_START:\n"
                      "    set_display_object name = \"pic\", image = \"saved.png\", priority = 4\n"
                      "    save_blocks block = 1, object = \"pic\", file = \"img\"\n"
                      "    end_engine\n");
  save.run();
  ASSERT_TRUE(save.errors().empty()) << save.errors()[0];
  const DisplayObject* saved = display_object_of(find_node(save.engine, save.engine.trees.display.get(), "W0/pic", 0));
  ASSERT_NE(saved, nullptr);
  pixels.assign(saved->pixels.get(), saved->pixels.get() + saved->stride() * size_t(saved->height));
}

// An image block loaded over the message text's object, over a container with children and
// over window 0's screen object: the old objects go with their links, the new one has the
// saved size and pixels at order key 1 with every setting at its default.
TEST(SaveCommands, ImageBlocksReplaceObjectsThatWindowsAndTheMessageTextUse) {
  MemoryFileSystem files;
  add_picture(files, "saved.png", 3, 2, 1);
  add_picture(files, "other.png", 5, 4, 100);
  std::vector<uint8_t> saved_pixels;
  ASSERT_NO_FATAL_FAILURE(save_picture_block(files, saved_pixels));

  test::SaveGame load(files,
                      "SYSTEM_START:\n"
                      "    set_display_object name = \"box/\", width = 9, height = 7, priority = 9, x = 5, opacity = 100\n"
                      "    set_display_object name = \"box/child\", image = \"other.png\", priority = 3, x = 2\n"
                      "    set_message_window target = \"box/child\"\n"
                      "    wait frames = 1\n"
                      "    load_block file = \"img\", block = 1, object = \"box/child\"\n"
                      "    wait frames = 1\n"
                      "    load_block file = \"img\", block = 1, object = \"box/\"\n"
                      "    wait frames = 1\n"
                      "    load_block file = \"img\", block = 1, object = \":W0/\"\n"
                      "    wait frames = 1\n"
                      "    end_engine\n");
  Engine& e = load.engine;
  auto expect_saved = [&](const char* path) {
    SCOPED_TRACE(path);
    NamedNode* node = find_node(e, e.trees.display.get(), path, 0);
    ASSERT_NE(display_object_of(node), nullptr);
    const DisplayObject& o = *display_object_of(node);
    EXPECT_EQ(node->order_key, 1);
    EXPECT_EQ(node->first_child, nullptr);
    EXPECT_EQ(o.width, 3);
    EXPECT_EQ(o.height, 2);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.opacity, 256);
    EXPECT_EQ(std::vector<uint8_t>(o.pixels.get(), o.pixels.get() + 24), saved_pixels);
  };
  load.run(2);
  ASSERT_TRUE(load.errors().empty()) << load.errors()[0];
  EXPECT_EQ(e.display->text_target, nullptr);
  expect_saved("W0/box/child");
  load.run(1);
  ASSERT_TRUE(load.errors().empty()) << load.errors()[0];
  expect_saved("W0/box");
  // Window 0's screen object itself: the window loses it and shows black; frames go on.
  load.run();
  ASSERT_TRUE(load.errors().empty()) << load.errors()[0];
  EXPECT_TRUE(e.end_requested);
  EXPECT_EQ(e.display->screens[0], nullptr);
  expect_saved("W0");
  std::vector<uint8_t> png;
  EXPECT_TRUE(encode_screen_png(e, png));
}

// An image block loaded over window 0's picture, a still one or one playing a video: the
// screenshot taken after the load is the saved picture, and the video's source is let go.
TEST(SaveCommands, AnImageLoadedOverWindowZerosPictureIsWhatTheScreenShows) {
  MemoryFileSystem files;
  add_picture(files, "saved.png", 320, 240, 1);
  add_picture(files, "other.png", 320, 240, 100);
  files.add_file("clip.avi", "RIFF");
  std::vector<uint8_t> saved_pixels;
  ASSERT_NO_FATAL_FAILURE(save_picture_block(files, saved_pixels));

  for (const char* shown : {"other.png", "clip.avi"}) {
    SCOPED_TRACE(shown);
    const bool video = std::string(shown) == "clip.avi";
    ScriptedVideoDecoder videos;
    test::SaveGame load(files, std::string("SYSTEM_START:\n"
                                           "    set_display_object name = \"pic\", priority = 2, x = 3, image = \"") +
                                   shown + "\"\n" + (video ? "    set_display_object name = \"pic\", frame = 3\n" : "") +
                                   "    wait frames = 2\n"
                                   "    load_block file = \"img\", block = 1, object = \"pic\"\n"
                                   "    wait frames = 1\n"
                                   "    end_engine\n");
    Engine& e = load.engine;
    e.platform.video = &videos;
    load.run(2);
    EXPECT_EQ(videos.open_sources(), video ? 1 : 0);
    load.run();
    ASSERT_TRUE(load.errors().empty()) << load.errors()[0];
    EXPECT_EQ(videos.open_sources(), 0);
    const DisplayObject* o = display_object_of(find_node(e, e.trees.display.get(), "W0/pic", 0));
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->video);
    EXPECT_EQ(o->source_type, ContentType::none);
    EXPECT_EQ(o->frame_count, 1);

    std::vector<uint8_t> shot;
    ASSERT_TRUE(encode_screen_png(e, shot));
    files.add_file("shot.png", shot);
    DisplayObject screen;
    ASSERT_EQ(load_image_into_object(e, screen, "shot.png"), 0);
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 240);
    size_t differing = 0;
    for (size_t i = 0; i < size_t(320 * 240 * 4); ++i)
      if (i % 4 != 3 && screen.pixels[i] != saved_pixels[i]) ++differing;
    EXPECT_EQ(differing, 0u);
  }
}

// A load keeps the file open for the next one, and a save keeps the bytes it wrote for the next
// save; both read the file again when it changed: rewritten by the game, or rewritten in place by
// someone else (longer, with block 1 elsewhere, then shorter), on disk and in the memory folder.
TEST(SaveCommands, AKeptSaveFileIsReadAgainWhenItChanges) {
  const std::string script =
      "global int a = 3\n"
      "global int b = 0\n"
      "global int c = 0\n"
      "SYSTEM_START:\n"
      "    save_blocks block = 2, variable = a, file = \"other\"\n"
      "    save_blocks block = 1, variable = a, file = \"other\"\n"
      "    a = 1\n"
      "    save_blocks block = 1, variable = a, file = \"k\"\n"
      "    load_block file = \"k\", block = 1, variable = b\n"
      "    wait frames = 1\n"
      "    load_block file = \"k\", block = 1, variable = b\n"
      "    save_blocks block = 3, variable = a, file = \"k\"\n"
      "    load_block file = \"k\", block = 2, variable = c\n"
      "    wait frames = 1\n"
      "    load_block file = \"k\", block = 1, variable = b\n"
      "    wait frames = 1\n"
      "    a = 5\n"
      "    save_blocks block = 1, variable = a, file = \"k\"\n"
      "    load_block file = \"k\", block = 1, variable = b\n"
      "    end_engine\n";
  test::TempDir dir;
  DiskFileSystem disk(dir.path());
  MemoryFileSystem memory;
  for (FileSystem* files : {static_cast<FileSystem*>(&disk), static_cast<FileSystem*>(&memory)}) {
    SCOPED_TRACE(files == &disk ? "disk" : "memory");
    auto bytes = [&](const char* name) {
      std::unique_ptr<ReadFile> f = files->open_read(name);
      std::vector<uint8_t> b(f ? size_t(f->size()) : 0);
      if (f) f->read(b.data(), b.size());
      return b;
    };
    test::SaveGame game(*files, script);
    game.run(1);
    EXPECT_EQ(game.integer(1001), 1);
    const std::vector<uint8_t> first = bytes("save/k.sd"), other = bytes("save/other.sd");
    ASSERT_GT(other.size(), first.size());
    ASSERT_TRUE(files->write_file("save/k.sd", other.data(), other.size()));
    game.run(1);
    EXPECT_EQ(game.integer(1001), 3);
    EXPECT_EQ(game.integer(1002), 3);
    ASSERT_TRUE(files->write_file("save/k.sd", first.data(), first.size()));
    game.run(1);
    EXPECT_EQ(game.integer(1001), 1);
    game.run();
    ASSERT_TRUE(game.errors().empty()) << game.errors()[0];
    EXPECT_TRUE(game.engine.end_requested);
    EXPECT_EQ(game.integer(1001), 5);
  }
}

TEST(SaveCommands, ErrnoNumbersFollowTheErrorTextTable) {
  EXPECT_EQ(errno_text_number(ENOSPC), 28);
  EXPECT_EQ(errno_text_number(EACCES), 13);
  EXPECT_EQ(errno_text_number(ERANGE), 34);
  EXPECT_EQ(errno_text_number(EDEADLK), 36);
  EXPECT_EQ(errno_text_number(EDQUOT), EDQUOT);  // no text for it
}

}  // namespace
}  // namespace mv
