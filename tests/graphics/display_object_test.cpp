#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graphics/display_object.h"

namespace mv {
namespace {

DirtyRect rect(int64_t l, int64_t t, int64_t r, int64_t b) { return {l, t, r, b}; }

void expect_slot(const DisplayObject& o, int slot, DirtyRect r) {
  ASSERT_TRUE(o.dirty.used[slot]) << "slot " << slot;
  const DirtyRect& s = o.dirty.slots[slot];
  EXPECT_EQ(s.left, r.left) << "slot " << slot;
  EXPECT_EQ(s.top, r.top) << "slot " << slot;
  EXPECT_EQ(s.right, r.right) << "slot " << slot;
  EXPECT_EQ(s.bottom, r.bottom) << "slot " << slot;
}

TEST(DisplayObject, StartsWithTheDefaults) {
  DisplayObject o;
  EXPECT_EQ(o.opacity, 256);
  EXPECT_EQ(o.transition_progress, 256);
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.width, 1);
  EXPECT_EQ(o.height, 1);
  EXPECT_EQ(o.frame_count, 1);
  EXPECT_EQ(o.bit_depth, 32);
  EXPECT_EQ(o.blend_mode, 0);
  EXPECT_EQ(o.dirty.count, 0u);
  EXPECT_FALSE(o.pixels);
  EXPECT_TRUE(o.source_name.empty());
}

TEST(DisplayObject, BufferSizeIsComputedWithoutOverflowAndLimited) {
  EXPECT_EQ(pixel_buffer_bytes(8192, 8192), size_t(8192) * 8192 * 4 + 4);
  EXPECT_EQ(pixel_buffer_bytes(1, 1), 8u);
  EXPECT_EQ(pixel_buffer_bytes(8193, 1), 0u);
  EXPECT_EQ(pixel_buffer_bytes(0, 5), 0u);
  EXPECT_EQ(pixel_buffer_bytes(-1, -1), 0u);  // would be 4 + 4 bytes after a 32-bit product
  EXPECT_EQ(pixel_buffer_bytes(65536, 65536), 0u);

  DisplayObject o;
  ASSERT_TRUE(allocate_pixels(o, 3, 2));
  EXPECT_EQ(o.width, 3);
  *o.pixel_at(0, 0) = 7;  // top-left lies in the last row in memory
  EXPECT_EQ(o.pixels[(1 * 3 + 0) * 4], 7);
  EXPECT_FALSE(allocate_pixels(o, 9000, 2));
  EXPECT_FALSE(o.pixels);
}

TEST(DisplayObject, BuffersOfEverySizeAreWholeAndGoBackWhereTheyCameFrom) {
  // Large buffers (a megabyte and more) have their pages put in place when made: every buffer
  // must still be writable to its last byte and move between objects like any other.
  const int32_t sides[][2] = {{3, 2}, {511, 511}, {512, 512}, {1024, 1024}, {8192, 1}, {1, 8192}};
  std::vector<DisplayObject> objects(2);
  for (const auto& side : sides) {
    SCOPED_TRACE(std::to_string(side[0]) + "x" + std::to_string(side[1]));
    PixelBuffer buffer = new_pixel_buffer(side[0], side[1]);
    ASSERT_TRUE(buffer);
    const size_t bytes = pixel_buffer_bytes(side[0], side[1]);
    EXPECT_EQ(buffer[bytes - 1], 0);  // the spare bytes are zero
    std::fill_n(buffer.get(), bytes - 4, uint8_t(0xA5));
    EXPECT_EQ(buffer[bytes - 5], 0xA5);
    objects[0].pixels = std::move(buffer);  // the old buffer of objects[0] goes its own way
    std::swap(objects[0].pixels, objects[1].pixels);
    ASSERT_TRUE(allocate_pixels(objects[0], side[1], side[0]));
  }
  objects.clear();
  PixelBuffer large = allocate_pixel_buffer(size_t(3) << 20);
  ASSERT_TRUE(large);
  large.reset();
  EXPECT_FALSE(large);
}

TEST(DirtyList, FirstRectangleReplacesSlotZeroAndTouchingOnesMerge) {
  DisplayObject o;
  o.dirty.slots[0] = rect(100, 100, 200, 200);  // left over from an earlier frame, count 0
  add_dirty_rect(o, rect(10, 0, 19, 9));
  EXPECT_EQ(o.dirty.count, 1u);
  EXPECT_TRUE(o.changed);
  expect_slot(o, 0, rect(10, 0, 19, 9));

  add_dirty_rect(o, rect(0, 0, 9, 9));  // its right edge touches the slot's left edge
  EXPECT_EQ(o.dirty.count, 1u);
  expect_slot(o, 0, rect(0, 0, 19, 9));

  add_dirty_rect(o, rect(0, -3, 5, -1));  // touching from above merges too
  EXPECT_EQ(o.dirty.count, 1u);
  expect_slot(o, 0, rect(0, -3, 19, 9));

  // The touch test looks one pixel beyond the new rectangle's right and bottom edges only, so
  // a rectangle just right of or below a slot gets a slot of its own.
  add_dirty_rect(o, rect(20, 0, 25, 5));
  add_dirty_rect(o, rect(0, 10, 5, 12));
  EXPECT_EQ(o.dirty.count, 3u);
  expect_slot(o, 1, rect(20, 0, 25, 5));
  expect_slot(o, 2, rect(0, 10, 5, 12));
}

TEST(DirtyList, SeventeenthDisjointRectangleWidensSlotZero) {
  DisplayObject o;
  for (int i = 0; i < 16; ++i) add_dirty_rect(o, rect(i * 10, 0, i * 10 + 1, 1));
  EXPECT_EQ(o.dirty.count, 16u);
  add_dirty_rect(o, rect(500, 50, 510, 60));
  EXPECT_EQ(o.dirty.count, 16u);
  expect_slot(o, 0, rect(0, 0, 510, 60));
  expect_slot(o, 15, rect(150, 0, 151, 1));
}

TEST(DirtyList, ChildOutsideItsParentRecordsNothing) {
  DisplayObject parent;
  parent.width = 100;
  parent.height = 50;
  DisplayObject child;
  child.width = 10;
  child.height = 10;
  struct Case {
    int64_t x, y;
    bool recorded;
  } cases[] = {{-10, 0, false}, {-9, 0, true}, {0, -10, false}, {100, 0, false}, {99, 49, true},
               {0, 50, false},  {-5, -5, true}};
  for (const Case& c : cases) {
    DisplayObject p;
    p.width = parent.width;
    p.height = parent.height;
    child.x = c.x;
    child.y = c.y;
    mark_changed_in_parent(child, p);
    EXPECT_EQ(p.dirty.count, c.recorded ? 1u : 0u) << c.x << "," << c.y;
    EXPECT_EQ(p.changed, c.recorded ? 1 : 0) << c.x << "," << c.y;
  }
  // Positions are taken as signed 32-bit values.
  DisplayObject p;
  p.width = 100;
  p.height = 50;
  child.x = (int64_t(1) << 32) + 5;
  child.y = 0;
  mark_changed_in_parent(child, p);
  expect_slot(p, 0, rect(5, 0, 14, 9));
}

TEST(DirtyList, WholeMarkWidensSlotZeroAndResetKeepsCoordinates) {
  DisplayObject o;
  o.width = 64;
  o.height = 32;
  add_dirty_rect(o, rect(100, 100, 120, 110));
  add_dirty_rect(o, rect(-5, 3, 1, 4));
  mark_whole_changed_one(o);
  EXPECT_EQ(o.dirty.count, 3u);
  expect_slot(o, 0, rect(0, 0, 120, 110));

  o.changed_area = {1, 2, 3, 4};
  reset_change_state_one(o);
  EXPECT_EQ(o.dirty.count, 0u);
  EXPECT_FALSE(o.changed);
  EXPECT_FALSE(o.dirty.used[0]);
  EXPECT_EQ(o.dirty.slots[0].right, 120);  // coordinates stay; count 0 means slot 0 is free
  EXPECT_EQ(o.changed_area[0], 999999999);
  EXPECT_EQ(o.changed_area[2], -999999999);

  mark_whole_changed_one(o);
  EXPECT_EQ(o.dirty.count, 1u);
  expect_slot(o, 0, rect(0, 0, 63, 31));
}

TEST(DisplayObject, NewContainerIsTransparentWithItsWholeAreaInSlotZero) {
  DisplayObject o;
  o.dirty.used[5] = 1;
  ASSERT_EQ(prepare_container(o, 640, 480), 0u);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.whole_changed, 1);
  expect_slot(o, 0, rect(0, 0, 639, 479));
  EXPECT_FALSE(o.dirty.used[5]);
  bool all_zero = true;
  for (size_t i = 0; i < size_t(640) * 480 * 4 + 4; ++i) all_zero &= o.pixels[i] == 0;
  EXPECT_TRUE(all_zero);
  EXPECT_EQ(prepare_container(o, 8193, 10), 104030u);
  EXPECT_FALSE(o.pixels);
}

}  // namespace
}  // namespace mv
