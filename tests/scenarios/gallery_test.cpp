// The gallery: the ten covers with their info lines, one step per press of the right
// push button, and back to the main menu.
#include "tests/scenarios/device_scenario.h"

namespace {

using sim::Button;
using test::DeviceBoard;
using test::flags_with;
using test::shows;

TEST(DeviceGallery, NineRightPressesWalkTheTenCoversAndATenthPressOfEitherButtonEndsIt) {
  for (const Button last : {Button::Right, Button::Left}) {
    SCOPED_TRACE(last == Button::Right ? "tenth press: right" : "tenth press: left");
    DeviceBoard board;
    board.press_key(8);
    board.settle();
    for (int item = 1; item <= 10; ++item) {
      EXPECT_TRUE(shows(board.screen(), test::item_screen(item))) << "item " << item;
      EXPECT_EQ(board.flags(), flags_with({{"flagImg", 1}}));
      if (item < 10) {
        board.press_button(Button::Right);
        board.settle();
      }
    }
    board.press_button(last);
    board.settle();
    EXPECT_TRUE(shows(board.screen(), "main_menu"));
    EXPECT_EQ(board.flags(), flags_with());
  }
}

TEST(DeviceGallery, TheLeftButtonOnTheFirstCoverReturnsAtOnce) {
  DeviceBoard board;
  board.press_key(8);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), test::item_screen(1)));
  board.press_button(Button::Left);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "main_menu"));
  EXPECT_EQ(board.flags(), flags_with());
  // The menu takes its keys again.
  board.press_key(8);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), test::item_screen(1)));
}

}  // namespace
