// The display tree: start-up objects, creation, destruction with the links that point into the
// tree, and change marks travelling up to the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "display_fixture.h"
#include "graphics/display_tree.h"

namespace mv::test {
namespace {

// Adds nothing to DisplayFixture; each test below works on the fixture's engine through its
// helpers node, object and screen.
class DisplayTree : public DisplayFixture {};

TEST_F(DisplayTree, StartUpMakesTheWindowScreenObject) {
  DisplayObject* root = display_object_of(engine.trees.display.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->width, kWidth);
  // The root object has the screen's width but no pixel buffer of its own; the pixels live in the
  // W0 container.
  EXPECT_FALSE(root->pixels);
  NamedNode* w0 = node("W0");
  ASSERT_NE(w0, nullptr);
  EXPECT_TRUE(w0->is_group());
  // W0 is a group node with order key 1, and window slot 0 and display_base both name it.
  EXPECT_EQ(w0->order_key, 1);
  EXPECT_EQ(engine.display->screens[0], object("W0"));
  EXPECT_EQ(screen().is_window_root, 1);
  EXPECT_EQ(engine.trees.display_base, "W0");
  // A new container is transparent black, wholly changed, its whole area in slot 0.
  EXPECT_EQ(screen().whole_changed, 1);
  EXPECT_EQ(screen().dirty.slots[0].right, kWidth - 1);
  EXPECT_EQ(screen().dirty.slots[0].bottom, kHeight - 1);
  EXPECT_EQ(screen().pixel_at(5, 5)[3], 0);
}

TEST_F(DisplayTree, MarksTravelUpAndSkipParentsTheChildMisses) {
  DisplayObject* box = create_container_object(engine, "W0/box", 10, 10, 1);
  ASSERT_NE(box, nullptr);
  box->x = 20;
  box->y = 30;
  DisplayObject* img = create_image_object(engine, "W0/box/img", 1);
  ASSERT_NE(img, nullptr);
  // Creating the box and the image leaves their own marks, so they are cleared here and each case
  // starts from nothing.
  reset_change_state(engine.trees.display->first_child);

  struct Case {
    int64_t x, y;
    bool in_box;
  };
  // The image is 2 wide and 5 high, and the box covers 0..9 both ways. So {-1, 0} spans x -1..0
  // and touches column 0, and {9, 9} touches the corner pixel. {-2, 0} ends at x -1, {10, 0}
  // starts past x 9, {0, -5} ends at y -1 and {0, 10} starts at y 10, so none of those four
  // reaches the box.
  const Case cases[] = {{-1, 0, true}, {-2, 0, false}, {0, -5, false}, {10, 0, false}, {9, 9, true}, {0, 10, false}};
  img->width = 2;
  img->height = 5;
  for (const Case& c : cases) {
    img->x = c.x;
    img->y = c.y;
    mark_changed(node("W0/box/img"));
    EXPECT_EQ(box->dirty.count, c.in_box ? 1u : 0u) << c.x << "," << c.y;
    // The box's own rectangle reaches the screen either way.
    ASSERT_EQ(screen().dirty.count, 1u);
    // 20 is box->x, and 39 is box->y 30 plus height 10 minus 1, so the screen's slot is the box's
    // rectangle in screen coordinates.
    EXPECT_EQ(screen().dirty.slots[0].left, 20);
    EXPECT_EQ(screen().dirty.slots[0].bottom, 39);
    reset_change_state(engine.trees.display->first_child);
  }
  // A whole change marks the box changed over its full 0..9 area. At the screen, the first slot
  // then reaches kWidth - 1 rather than the box's right edge at 29.
  mark_whole_changed(node("W0/box/img"));
  EXPECT_TRUE(box->changed);
  EXPECT_EQ(box->dirty.slots[0].right, 9);
  EXPECT_EQ(screen().dirty.slots[0].right, kWidth - 1);
}

TEST_F(DisplayTree, DestroyingClearsWindowAndTextLinksBelowIt) {
  DisplayObject* w1 = create_container_object(engine, "W0/inner", 8, 8, 1);
  DisplayObject* text_target = create_image_object(engine, "W0/inner/text", 1);
  // These links point into the subtree from outside it, so destroying W0 has to null them as well
  // as the W0 link in slot 0.
  engine.display->screens[1] = w1;
  engine.display->text_target = text_target;
  destroy_subtree(engine, node("W0"));
  EXPECT_EQ(engine.display->screens[0], nullptr);
  EXPECT_EQ(engine.display->screens[1], nullptr);
  EXPECT_EQ(engine.display->text_target, nullptr);
  EXPECT_EQ(engine.trees.display->first_child, nullptr);
}

TEST_F(DisplayTree, CreationUnderAMissingParentChangesNothing) {
  EXPECT_EQ(create_image_object(engine, "W0/nothing/img", 1), nullptr);
  EXPECT_EQ(create_container_object(engine, "W0/nothing/box", 4, 4, 1), nullptr);
  EXPECT_EQ(create_container_object(engine, "W0/huge", 9000, 4, 1), nullptr);
  // At least one of the three refused creations leaves this error number reported.
  EXPECT_TRUE(reported(104030));
  // W0 still has no child, so no refused call leaves a half-built node behind.
  EXPECT_EQ(node("W0")->first_child, nullptr);
}

TEST_F(DisplayTree, TheScreenshotIsTheComposedScreen) {
  add_solid_png("c.png", 4, 4, 0xFF336699);
  set({text(0, "c"), num(8, 1), text(9, "c.png"), num(4, 2), num(5, 1)});
  std::string path = ::testing::TempDir() + "shot.png";
  ASSERT_EQ(write_screenshot_png(engine, path), 0);
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The file is removed as soon as it is read, so a failing assertion below does not leave it in
  // the temp folder.
  std::remove(path.c_str());
  DecodedImage image;
  ASSERT_EQ(decode_png(bytes.data(), bytes.size(), image), 0u);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_EQ(image.has_alpha, 0);
  // Pixel (2, 1) from the top lies under the 4 x 4 picture. Decoded pixels are stored B, G, R, so
  // 0xFF336699 reads back as 0x99, 0x66, 0x33.
  const uint8_t* p = image.row_from_top(1) + 2 * 4;
  EXPECT_EQ(p[0], 0x99);
  EXPECT_EQ(p[1], 0x66);
  EXPECT_EQ(p[2], 0x33);
  // Row 0 is above the picture, so its red byte is still the screen's black. The PNG is written
  // without alpha, so the screen's zero alpha is not stored.
  EXPECT_EQ(image.row_from_top(0)[2 * 4 + 2], 0);
  // A path in a folder that does not exist gives -1 as the return value instead of an exception.
  EXPECT_EQ(write_screenshot_png(engine, "/nonexistent-dir/x.png"), -1);
}

}  // namespace
}  // namespace mv::test
