// SPDX-License-Identifier: MIT
// Button behaviour without a display: hit tests, press/release pairing, keys and activation.
#include "toolkit/widgets/button.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/display_context.h"
#include "toolkit/settings.h"

namespace {

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The look is a global shared by all tests, so it is set before each test and put back after
    // it.
    rounded_look = false;
    button.on_click = [this] { ++clicks; };
  }
  void TearDown() override { rounded_look = false; }

  DisplayContext context;
  // Covers x 10 to 110 and y 10 to 44. The context is declared first because the button is given
  // its address.
  Button button{nullptr, 0, 0, nullptr, &context, 10, 10, 100, 34};
  int clicks = 0;
};

TEST_F(ButtonTest, PressWithPointerButtonThreeIsNotConsumed) {
  EXPECT_FALSE(press(button, 50, 20, 3));
  EXPECT_FALSE(button.pressed);
  EXPECT_FALSE(button.has_focus);
}

TEST_F(ButtonTest, DisabledButtonConsumesNeitherPressNorKey) {
  button.enabled = false;
  EXPECT_FALSE(press(button, 50, 20, 1));
  EXPECT_FALSE(button.pressed);
  // Focus is given by hand, so the refused key can only be due to the disabled state.
  button.has_focus = true;
  EXPECT_FALSE(key(button, XK_Return));
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, InvisibleButtonIgnoresPress) {
  button.visible = false;
  EXPECT_FALSE(press(button, 50, 20, 1));
}

TEST_F(ButtonTest, PressInsideThenReleaseInsideClicksOnce) {
  EXPECT_TRUE(press(button, 50, 20, 1));
  EXPECT_TRUE(button.pressed);
  EXPECT_TRUE(button.has_focus);
  EXPECT_EQ(clicks, 0) << "the press alone runs no callback";
  // The release need not hit the pressed point, only the button's area.
  EXPECT_TRUE(release(button, 60, 30, 1));
  EXPECT_FALSE(button.pressed);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ReleaseOutsideCancelsTheClickButIsConsumed) {
  ASSERT_TRUE(press(button, 50, 20, 1));
  // Consumed although nothing is clicked, because it ends a press that this button took.
  EXPECT_TRUE(release(button, 300, 300, 1));
  EXPECT_FALSE(button.pressed);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ReleaseWithoutPressOrWithOtherButtonIsNotConsumed) {
  EXPECT_FALSE(release(button, 50, 20, 1));
  ASSERT_TRUE(press(button, 50, 20, 1));
  // Pointer button 3 does not end a press made with button 1, which stays pending.
  EXPECT_FALSE(release(button, 50, 20, 3));
  EXPECT_TRUE(button.pressed);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ReleaseWhileHiddenClearsPressedWithoutClicking) {
  ASSERT_TRUE(press(button, 50, 20, 1));
  button.visible = false;
  EXPECT_TRUE(release(button, 50, 20, 1));
  EXPECT_FALSE(button.pressed);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, EdgesCountAsInsideInTheFlatLook) {
  EXPECT_TRUE(press(button, 10, 10, 1));
  // The far edges are inclusive: 10 + 100 = 110 and 10 + 34 = 44 still hit, one pixel further
  // misses.
  EXPECT_TRUE(press(button, 110, 44, 1));
  EXPECT_FALSE(press(button, 111, 44, 1));
  EXPECT_FALSE(press(button, 110, 45, 1));
}

TEST_F(ButtonTest, RoundedLookRejectsTheVeryCornerPixel) {
  // Removed so that the outcome does not depend on the environment the tests are started from.
  unsetenv("MARIGOLD_ROUNDED");
  rounded_look = true;
  // The corner's arc is centred on (18, 18). The point (10, 10) lies about 11.3 away, beyond the
  // radius of 8, while (18, 10) below lies exactly 8 away, where the straight top edge begins.
  EXPECT_FALSE(press(button, 10, 10, 1)) << "radius 8 cuts the corner of a 100 x 34 button";
  EXPECT_FALSE(button.pressed);
  EXPECT_TRUE(press(button, 18, 10, 1));
}

struct KeyCase {
  KeySym keysym;
  // Also decides the expected clicks: one for a consumed key, none otherwise.
  bool consumed;
};

class ButtonKeyTest : public ButtonTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ButtonKeyTest, OnlyReturnAndSpaceActivateAFocusedButton) {
  button.has_focus = true;
  EXPECT_EQ(key(button, GetParam().keysym), GetParam().consumed);
  EXPECT_EQ(clicks, GetParam().consumed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTest,
                         ::testing::Values(KeyCase{XK_Return, true}, KeyCase{XK_space, true},
                                           KeyCase{XK_KP_Enter, false}, KeyCase{XK_a, false},
                                           KeyCase{XK_Tab, false}, KeyCase{XK_Escape, false}));

TEST_F(ButtonTest, UnfocusedButtonIgnoresKeys) {
  EXPECT_FALSE(key(button, XK_Return));
  EXPECT_FALSE(key(button, XK_space));
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, NonZeroResponseIdIsRecordedOnEveryActivation) {
  button.response_id = 7;
  button.has_focus = true;
  ASSERT_TRUE(key(button, XK_space));
  // The response is recorded beside the callback, not instead of it: both happen on the one key
  // press.
  EXPECT_TRUE(button.response_pending);
  EXPECT_EQ(button.last_response, 7);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ZeroResponseIdOnlyRunsTheCallback) {
  ASSERT_TRUE(press(button, 50, 20, 1));
  ASSERT_TRUE(release(button, 50, 20, 1));
  EXPECT_FALSE(button.response_pending);
  // Zero stands for no response, so a click leaves the pending flag unset.
  EXPECT_EQ(button.last_response, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ActivationWithoutCallbackIsHarmless) {
  // Calling an empty std::function throws, so activation has to test for a callback first; the key
  // is consumed all the same.
  button.on_click = nullptr;
  button.has_focus = true;
  EXPECT_TRUE(key(button, XK_Return));
}

}  // namespace
