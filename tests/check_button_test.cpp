// SPDX-License-Identifier: MIT
// Check button behaviour without a display: toggling by pointer and key, set_checked, callbacks.
#include "toolkit/widgets/check_button.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/display_context.h"
#include "toolkit/settings.h"

namespace {

class CheckButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rounded_look = false;
    // Both callbacks write to one list, so a test can check their order as well as their number.
    check.on_toggled = [this](bool state) { events.push_back(state ? "toggled 1" : "toggled 0"); };
    check.on_click = [this] { events.push_back("click"); };
  }

  DisplayContext context;
  // Covers x 20 to 120 and y 545 to 579, so (30, 560) is inside and (500, 560) is outside.
  CheckButton check{nullptr, 0, 0, nullptr, &context, 20, 545, 100, 34};
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(CheckButtonTest, StartsCheckedWithItsDefaultCaption) {
  // The other tests build on this start: a first toggle always leads to unchecked, hence their
  // "toggled 0".
  EXPECT_TRUE(check.checked);
  EXPECT_EQ(check.text, "Check me");
  EXPECT_EQ(check.class_name, "GtkCheckButton");
}

TEST_F(CheckButtonTest, ClickReportsTheNewStateBeforeOnClick) {
  ASSERT_TRUE(press(check, 30, 560, 1));
  // The press alone changes and reports nothing; the toggle waits for the release.
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(release(check, 30, 560, 1));
  EXPECT_FALSE(check.checked);
  EXPECT_FALSE(check.pressed);
  EXPECT_EQ(events, (Events{"toggled 0", "click"}));
}

TEST_F(CheckButtonTest, ReleaseOutsideTogglesNothing) {
  ASSERT_TRUE(press(check, 30, 560, 1));
  EXPECT_TRUE(release(check, 500, 560, 1));
  EXPECT_FALSE(check.pressed);
  EXPECT_TRUE(check.checked);
  EXPECT_TRUE(events.empty());
}

TEST_F(CheckButtonTest, PressIsRefusedWhenHiddenDisabledOrNotButtonOne) {
  check.visible = false;
  EXPECT_FALSE(press(check, 30, 560, 1));
  // Each condition is restored before the next is tried, so every refusal has a single cause.
  check.visible = true;
  check.enabled = false;
  EXPECT_FALSE(press(check, 30, 560, 1));
  check.enabled = true;
  EXPECT_FALSE(press(check, 30, 560, 2));
  EXPECT_FALSE(check.pressed);
  EXPECT_FALSE(check.has_focus);
}

struct KeyCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and no duplicates.
  const char* name;
  bool has_focus;
  bool enabled;
  bool visible;
  KeySym keysym;
  bool consumed;
};

class CheckButtonKeyTest : public CheckButtonTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CheckButtonKeyTest, KeyTogglesOnlyAFocusedEnabledCheckButton) {
  const KeyCase& c = GetParam();
  check.has_focus = c.has_focus;
  check.enabled = c.enabled;
  check.visible = c.visible;
  EXPECT_EQ(key(check, c.keysym), c.consumed);
  // The button starts checked, so a consumed key leaves it unchecked and a refused one leaves it
  // checked.
  EXPECT_EQ(check.checked, !c.consumed);
  EXPECT_EQ(events, c.consumed ? (Events{"toggled 0", "click"}) : Events{});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CheckButtonKeyTest,
    ::testing::Values(KeyCase{"Return", true, true, true, XK_Return, true},
                      KeyCase{"Space", true, true, true, XK_space, true},
                      KeyCase{"ReturnWhileHidden", true, true, false, XK_Return, true},
                      KeyCase{"SpaceWhileHidden", true, true, false, XK_space, true},
                      KeyCase{"Unfocused", false, true, true, XK_Return, false},
                      KeyCase{"Disabled", true, false, true, XK_space, false},
                      KeyCase{"OtherKey", true, true, true, XK_x, false}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) {
      return std::string(param_info.param.name);
    });

struct SetCheckedCase {
  const char* name;
  bool start;
  bool value;
  // What the callbacks are expected to log, in order; empty when the value does not change.
  Events events;
};

class SetCheckedTest : public CheckButtonTest,
                       public ::testing::WithParamInterface<SetCheckedCase> {};

TEST_P(SetCheckedTest, CallsOnToggledOnlyOnAChangeAndNeverOnClick) {
  const SetCheckedCase& c = GetParam();
  // Written straight to the field, so that preparing the start state calls no callback and the
  // list holds only what set_checked causes.
  check.checked = c.start;
  set_checked(check, c.value);
  EXPECT_EQ(check.checked, c.value);
  EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetCheckedTest,
    ::testing::Values(SetCheckedCase{"TrueOnChecked", true, true, {}},
                      SetCheckedCase{"FalseOnUnchecked", false, false, {}},
                      SetCheckedCase{"TrueOnUnchecked", false, true, {"toggled 1"}},
                      SetCheckedCase{"FalseOnChecked", true, false, {"toggled 0"}}),
    [](const ::testing::TestParamInfo<SetCheckedCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(CheckButtonTest, FirstToggleClearsIndeterminate) {
  // Indeterminate is a flag beside checked, not a third value of it: the toggle clears the flag
  // and also flips checked from true to false.
  check.indeterminate = true;
  check.has_focus = true;
  ASSERT_TRUE(key(check, XK_space));
  EXPECT_FALSE(check.indeterminate);
  EXPECT_FALSE(check.checked);
}

TEST_F(CheckButtonTest, SetCheckedToTheSameValueKeepsIndeterminate) {
  check.indeterminate = true;
  // The button is already checked, so this call returns without effect, and the flag survives.
  // Only the real change below clears it.
  set_checked(check, true);
  EXPECT_TRUE(check.indeterminate);
  set_checked(check, false);
  EXPECT_FALSE(check.indeterminate);
}

TEST_F(CheckButtonTest, TogglesWithoutCallbacksInstalled) {
  check.on_toggled = nullptr;
  check.on_click = nullptr;
  // Called directly, without pointer or key, so neither focus nor a hit test plays a part; the
  // state must change even with nobody to tell.
  toggle(check);
  EXPECT_FALSE(check.checked);
}

}  // namespace
