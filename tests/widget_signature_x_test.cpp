// SPDX-License-Identifier: MIT
// A widget's signature holds every field its drawing reads, so the redraw pass never skips a
// widget whose pixels changed. For each field of each kind, changed on its own from a few
// starting states, in the flat and the rounded look: either the signature changes, or the
// widget draws exactly the same pixels as before. A field added to a kind fails the size
// checks below until it has a row here.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/kept_points_walk.h"
#include "tests/support/x_client.h"
#include "toolkit/display_context.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/widget_signature.h"

namespace {

#if defined(__x86_64__) && defined(__GLIBCXX__)
// Gained or lost a field? Give it a row in that kind's table below, and a place in the kind's
// record_signature when its draw reads it. (The sizes are those of x86-64 with libstdc++.)
static_assert(sizeof(WidgetBase) == 160, "WidgetBase's fields changed");
// The figures are checked while compiling, so a size that moves stops the build of this test
// before anything runs. On other platforms or libraries the block is skipped and the tables below
// stand alone.
static_assert(sizeof(Label) == 216, "Label's fields changed");
static_assert(sizeof(Button) == 216, "Button's fields changed");
static_assert(sizeof(CheckButton) == 256, "CheckButton's fields changed");
static_assert(sizeof(Entry) == 416, "Entry's fields changed");
static_assert(sizeof(ListView) == 304, "ListView's fields changed");
static_assert(sizeof(GraphWidget) == 488, "GraphWidget's fields changed");
#endif

// The canvas has to hold the widgets whole, because pixels beyond its edge are never read back.
// The largest one, the graph, is 420 by 220 at 20,20 and so reaches about 440 by 240. A bigger
// start needs a bigger canvas.
constexpr int canvas_width = 480;
constexpr int canvas_height = 300;

// One row of a table: a name for the failure message and a function that alters that field in
// place. It is run on a copy, so a row may leave the widget in any state that can still be drawn.
template <typename Widget>
struct FieldChange {
  const char* field;
  std::function<void(Widget&)> change;
};

template <typename Widget>
using FieldTable = std::vector<FieldChange<Widget>>;

// The shared fields a test can change without leaving the canvas; display, screen, window, gc
// and context are the drawing's surroundings and stay as they are (every signature holds them).
template <typename Widget>
FieldTable<Widget> base_fields() {
  // The edges move inward, which keeps the widget on the canvas. Flags are flipped and text is
  // appended to rather than set to fixed values, so those rows make a real change whatever the
  // start holds.
  return {
      {"x1", [](Widget& w) { w.x1 += 3; }},
      {"y1", [](Widget& w) { w.y1 += 3; }},
      {"x2", [](Widget& w) { w.x2 -= 5; }},
      {"y2", [](Widget& w) { w.y2 -= 5; }},
      {"class_name", [](Widget& w) { w.class_name = "Other"; }},
      {"text", [](Widget& w) { w.text += "x"; }},
      {"style_name", [](Widget& w) { w.style_name = w.style_name == "dark" ? "" : "dark"; }},
      {"visible", [](Widget& w) { w.visible = !w.visible; }},
      {"enabled", [](Widget& w) { w.enabled = !w.enabled; }},
      {"has_focus", [](Widget& w) { w.has_focus = !w.has_focus; }},
  };
}

// Puts the shared rows ahead of a kind's own, so that a row added to base_fields is tried on all
// the kinds tested below. Callers name the kind explicitly because a braced list gives the
// compiler nothing to deduce it from.
template <typename Widget>
FieldTable<Widget> with_base(FieldTable<Widget> own) {
  FieldTable<Widget> all = base_fields<Widget>();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// Draws widgets into an off-screen pixmap and compares what comes back. SetUp prepares the
// surroundings that make() hands to the widgets; expect_covered() then walks the table and calls
// drawn() only where two signatures agree. The widgets are given the address of this fixture's
// context, so they must not be used after the test ends.
class SignatureCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    display = client.display();
    const int screen = DefaultScreen(display);
    // The pixmap takes the screen's default depth because the default GC may only draw on
    // drawables of that depth; another depth would end in a BadMatch error. Being off-screen, it
    // can't be covered by other windows.
    canvas = XCreatePixmap(display, RootWindow(display, screen), canvas_width, canvas_height,
                           static_cast<unsigned>(DefaultDepth(display, screen)));
    context.display = display;
    context.screen = screen;
    context.window = canvas;
    context.gc = DefaultGC(display, screen);
    // The two styles differ in all four colours, so a drawing that uses the style shows a
    // different picture when the style_name row switches it.
    register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                   6, 1, "-misc-fixed-medium-r-normal--13-*");
    register_style(context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                   1, "-misc-fixed-medium-r-normal--13-*");
    // A fatal failure in SetUp skips the test body but still runs TearDown, which is why the
    // canvas is created before this check and can be freed either way.
    ASSERT_EQ(context.styles.size(), 2u) << "no core font on the test server";
  }
  void TearDown() override {
    // The look is a global that outlives the fixture, so it is put back to flat here for whatever
    // test runs next, even if this one left early.
    rounded_look = false;
    XFreePixmap(display, canvas);
  }

  // The starts share the same display, canvas, GC and context, so two signatures can differ only
  // through the fields a test sets or a row changes.
  template <typename Widget>
  Widget make(int x, int y, int width, int height) {
    return Widget(display, context.screen, canvas, context.gc, &context, x, y, width, height);
  }

  // The pixels of a widget drawn alone over a grey canvas, from the same GC state every time (a
  // widget may draw with what the one before left), and from a copy: drawing may update
  // fields the draw computes for itself.
  template <typename Widget>
  std::vector<std::uint32_t> drawn(Widget widget) {
    // Only the members named in the mask passed to XChangeGC are read, so the rest of this struct
    // may stay uninitialised. Setting another member also means adding its mask bit.
    XGCValues defaults;
    defaults.line_width = 0;
    defaults.line_style = LineSolid;
    XChangeGC(display, context.gc, GCLineWidth | GCLineStyle, &defaults);
    XSetForeground(display, context.gc, 0x808080);
    // Painting the whole canvas wipes the previous drawing. Without it, a widget that draws less
    // than the one before would be compared along with leftovers.
    XFillRectangle(display, canvas, context.gc, 0, 0, canvas_width, canvas_height);
    draw(widget);
    // The whole canvas is read, not just the widget's rectangle, so anything painted outside its
    // bounds counts as a difference too.
    return client.pixels(canvas, 0, 0, canvas_width, canvas_height);
  }

  // Tries each row on each start in both looks, always beginning from an untouched copy so that
  // changes don't add up. For Label that is 19 rows, 3 starts and 2 looks, or 114 checks. The
  // starts matter as much as the rows: a field that only shows in some state needs a start in that
  // state, or its row passes without proving anything.
  template <typename Widget>
  void expect_covered(const char* kind, const std::vector<Widget>& starts,
                      const FieldTable<Widget>& fields) {
    for (bool rounded : {false, true}) {
      // Set before either signature is recorded, so the start and its changed copy are compared
      // and drawn under the same look.
      rounded_look = rounded;
      for (std::size_t s = 0; s < starts.size(); ++s) {
        for (const FieldChange<Widget>& f : fields) {
          std::string signature;
          // The string is new for each row, so this first call just fills it with the start's
          // signature and its result is not needed. The second call, with the changed copy,
          // compares against what was stored here.
          record_signature(starts[s], signature);
          Widget changed = starts[s];
          f.change(changed);
          // A changed signature is enough, even if the pixels would have come out the same: that
          // costs a needless redraw, not a stale picture. It also saves two drawings and two
          // read-backs for such rows.
          if (record_signature(changed, signature).changed) continue;
          // A non-fatal check lets the walk go on, so one run reports all the fields that fail,
          // with the start's index in the list and the look.
          EXPECT_EQ(drawn(starts[s]), drawn(changed))
              << kind << "." << f.field << " from start " << s << " looks "
              << (rounded ? "rounded" : "flat") << ": drawn differently, same signature";
        }
      }
    }
    rounded_look = false;
  }

  // Declared first and therefore destroyed last, so the connection outlives the context below. The
  // display pointer is borrowed from it and is not closed here.
  XClient client;
  Display* display = nullptr;
  Pixmap canvas = 0;
  DisplayContext context;
};

}  // namespace

TEST_F(SignatureCoverage, Label) {
  Label plain = make<Label>(20, 20, 300, 40);
  set_text(plain, "Hello &world");
  // The selection runs from 1 to 4. The sel_start row widens it to 0 to 4 and the sel_end row to 1
  // to 8, both inside the 12 characters of the text.
  Label selected = plain;
  selected.selectable = true;
  selected.sel_start = 1;
  selected.sel_end = 4;
  selected.xalign = 0.5;
  // A narrow, disabled label, so that the wrap row has several words to lay out anew and the
  // disabled_fg row meets a disabled widget. Its yalign is 1.0 because the yalign row sets 0.0 and
  // has to move it.
  Label wrapped = make<Label>(20, 20, 90, 120);
  set_text(wrapped, "a few words that wrap");
  wrapped.wrap = true;
  wrapped.yalign = 1.0;
  wrapped.enabled = false;
  expect_covered<Label>("Label", {plain, selected, wrapped},
                        with_base<Label>({
                            {"xalign", [](Label& l) { l.xalign = 1.0; }},
                            {"yalign", [](Label& l) { l.yalign = 0.0; }},
                            {"wrap", [](Label& l) { l.wrap = !l.wrap; }},
                            {"selectable", [](Label& l) { l.selectable = !l.selectable; }},
                            {"use_underline", [](Label& l) { l.use_underline = !l.use_underline; }},
                            {"sel_start", [](Label& l) { l.sel_start = 0; }},
                            {"sel_end", [](Label& l) { l.sel_end = 8; }},
                            {"disabled_fg",
                             [](Label& l) {
                               l.disabled_fg = Rgb{200, 0, 0};
                             }},
                            {"selection_bg",
                             [](Label& l) {
                               l.selection_bg = Rgb{0, 200, 0};
                             }},
                        }));
}

TEST_F(SignatureCoverage, Button) {
  Button plain = make<Button>(20, 20, 120, 34);
  plain.text = "Refresh";
  Button pressed = plain;
  // All three flags are set together, so their rows also test switching each one off while the
  // other two stay on.
  pressed.pressed = pressed.has_focus = pressed.is_default = true;
  Button disabled = plain;
  disabled.enabled = false;
  // Rows for callbacks and response fields are here although a drawing may well ignore them. They
  // pass with an unchanged signature as long as the pixels match, and would fail once the drawing
  // began to depend on them alone.
  expect_covered<Button>("Button", {plain, pressed, disabled},
                         with_base<Button>({
                             {"pressed", [](Button& b) { b.pressed = !b.pressed; }},
                             {"is_default", [](Button& b) { b.is_default = !b.is_default; }},
                             {"response_id", [](Button& b) { b.response_id = 7; }},
                             {"disabled_fg",
                              [](Button& b) {
                                b.disabled_fg = Rgb{200, 0, 0};
                              }},
                             {"on_click", [](Button& b) { b.on_click = [] {}; }},
                             {"response_pending", [](Button& b) { b.response_pending = true; }},
                             {"last_response", [](Button& b) { b.last_response = 3; }},
                         }));
}

TEST_F(SignatureCoverage, CheckButton) {
  CheckButton checked = make<CheckButton>(20, 20, 120, 34);
  checked.text = "CPU";
  CheckButton right = checked;
  right.checked = false;
  right.has_focus = true;
  // Its row computes 1 minus the current value, so 0 becomes 1 and 1 becomes 0. Starting here from
  // 1 tests the way back.
  right.box_on_right = 1;
  CheckButton odd = checked;
  // Combines the third state with a disabled widget, so the indeterminate, checked and disabled_fg
  // rows are also tried where these states overlap.
  odd.indeterminate = true;
  odd.enabled = false;
  expect_covered<CheckButton>(
      "CheckButton", {checked, right, odd},
      with_base<CheckButton>({
          {"pressed", [](CheckButton& c) { c.pressed = !c.pressed; }},
          {"checked", [](CheckButton& c) { c.checked = !c.checked; }},
          {"indeterminate", [](CheckButton& c) { c.indeterminate = !c.indeterminate; }},
          {"box_on_right", [](CheckButton& c) { c.box_on_right = 1 - c.box_on_right; }},
          {"disabled_fg",
           [](CheckButton& c) {
             c.disabled_fg = Rgb{200, 0, 0};
           }},
          {"box_color",
           [](CheckButton& c) {
             c.box_color = Rgb{0, 0, 200};
           }},
          {"on_click", [](CheckButton& c) { c.on_click = [] {}; }},
          {"on_toggled", [](CheckButton& c) { c.on_toggled = [](bool) {}; }},
      }));
}

TEST_F(SignatureCoverage, Entry) {
  Entry editing = make<Entry>(20, 20, 160, 34);
  set_text(editing, "abcdefgh");
  editing.has_focus = true;
  // Caret and anchor differ, so characters 2 to 5 are selected. The caret row makes that 1 to 5;
  // the anchor row makes it 0 to 2, which also puts the caret at the other end of the selection.
  editing.caret = 2;
  editing.anchor = 5;
  Entry empty = make<Entry>(20, 20, 160, 34);
  set_text(empty, "");
  // Keeps the selection from 2 to 5 but drops the focus and hides unfocused selections. From here
  // both the has_focus row and the hide_selection_unfocused row can bring the selection into view.
  Entry secret = editing;
  secret.password = true;
  secret.alignment = 1;
  secret.has_focus = false;
  secret.hide_selection_unfocused = true;
  Entry scrolled = editing;
  set_text(scrolled, "a text much longer than the entry is wide");
  // Set after the text, so these values hold whatever set_text does to them. Caret and anchor are
  // equal, which leaves no selection, and 30 lies within the 41 characters.
  scrolled.caret = scrolled.anchor = 30;
  scrolled.scroll_x = 120;
  scrolled.enabled = false;
  // Builds the change for a colour field from a pointer to that member, so seven rows share one
  // body. The pointer is captured by value because the returned function outlives this call.
  auto colour = [](Rgb Entry::*field) {
    return [field](Entry& e) { e.*field = Rgb{200, 0, 100}; };
  };
  // The rows write fields directly and bypass any editing rules: max_length becomes 3 while the
  // eight letters stay in place. The last_measure row swaps in a default-made value, and the entry
  // must then look the same or have a new signature.
  expect_covered<Entry>(
      "Entry", {editing, empty, secret, scrolled},
      with_base<Entry>({
          {"placeholder", [](Entry& e) { e.placeholder = "other"; }},
          {"caret", [](Entry& e) { e.caret = 1; }},
          {"anchor", [](Entry& e) { e.anchor = 0; }},
          {"scroll_x", [](Entry& e) { e.scroll_x = 4; }},
          {"max_length", [](Entry& e) { e.max_length = 3; }},
          {"editable", [](Entry& e) { e.editable = !e.editable; }},
          {"password", [](Entry& e) { e.password = !e.password; }},
          {"reveal_password", [](Entry& e) { e.reveal_password = !e.reveal_password; }},
          {"alignment", [](Entry& e) { e.alignment = 2; }},
          {"case_mode", [](Entry& e) { e.case_mode = 1; }},
          {"digits_only", [](Entry& e) { e.digits_only = !e.digits_only; }},
          {"hide_selection_unfocused",
           [](Entry& e) { e.hide_selection_unfocused = !e.hide_selection_unfocused; }},
          {"select_all_on_click", [](Entry& e) { e.select_all_on_click = !e.select_all_on_click; }},
          {"mouse_selecting", [](Entry& e) { e.mouse_selecting = !e.mouse_selecting; }},
          {"caret_shown", [](Entry& e) { e.caret_shown = !e.caret_shown; }},
          {"fill_color", colour(&Entry::fill_color)},
          {"disabled_fill_color", colour(&Entry::disabled_fill_color)},
          {"focus_color", colour(&Entry::focus_color)},
          {"selection_color", colour(&Entry::selection_color)},
          {"placeholder_color", colour(&Entry::placeholder_color)},
          {"disabled_text_color", colour(&Entry::disabled_text_color)},
          {"caret_color", colour(&Entry::caret_color)},
          {"on_changed", [](Entry& e) { e.on_changed = [] {}; }},
          {"on_activate", [](Entry& e) { e.on_activate = [] {}; }},
          {"last_measure", [](Entry& e) { e.last_measure = PrefixMeasure{}; }},
      }));
}

TEST_F(SignatureCoverage, ListView) {
  // Nothing here adds columns or rows, yet the table writes to columns[0] and rows[0].cells[0].
  // The constructor has to supply them, or those rows would index past the end.
  ListView report = make<ListView>(20, 20, 400, 200);
  report.selected = 1;
  ListView listed = report;
  // The starts cover modes 0 and 1 besides the constructor's own. The view_mode row goes to 3, or
  // to 2 from 3, so it changes the mode whatever the start.
  listed.view_mode = 1;
  ListView icons = report;
  icons.view_mode = 0;
  ListView disabled = report;
  disabled.enabled = false;
  // The top_row row sets 1, so this start scrolls to 2 to make it a move between two scrolled
  // positions.
  disabled.top_row = 2;
  auto colour = [](Rgb ListView::*field) {
    return [field](ListView& l) { l.*field = Rgb{200, 0, 100}; };
  };
  expect_covered<ListView>(
      "ListView", {report, listed, icons, disabled},
      with_base<ListView>({
          {"view_mode", [](ListView& l) { l.view_mode = l.view_mode == 3 ? 2 : 3; }},
          {"columns", [](ListView& l) { l.columns[0].title = "Other"; }},
          {"column width", [](ListView& l) { l.columns[0].width += 20; }},
          {"rows", [](ListView& l) { l.rows[0].cells[0] = "changed"; }},
          {"selected", [](ListView& l) { l.selected = 0; }},
          {"top_row", [](ListView& l) { l.top_row = 1; }},
          {"header_height", [](ListView& l) { l.header_height = 30; }},
          {"row_height", [](ListView& l) { l.row_height = 24; }},
          {"bg_color", colour(&ListView::bg_color)},
          {"selection_color", colour(&ListView::selection_color)},
          {"grid_color", colour(&ListView::grid_color)},
          {"disabled_text_color", colour(&ListView::disabled_text_color)},
          {"on_selection_changed", [](ListView& l) { l.on_selection_changed = [] {}; }},
      }));
}

// `count` points of every line, a slow wave times `scale` with a gap every 97th point.
KeptPoints kept_points(int count, double scale) {
  // With scale 1 the first line swings between 1 and 3 and the second between 2 and 4. Gaps fall
  // at 0, 97, 194 and so on, which makes 21 in 2,000 points. The scale is captured by value
  // because the function may be called after this one returns.
  return kept_walk(count, [scale](int series, int i) {
    return i % 97 == 0 ? std::nan("") : scale * (series + 2 + std::sin(i / 40.0));
  });
}

TEST_F(SignatureCoverage, GraphWidget) {
  GraphWidget lines = make<GraphWidget>(20, 20, 420, 220);
  GraphWidget hovered = lines;
  hovered.hovering = true;
  // The pointer lies inside the graph, as do the 260 and 90 that the hover rows set, so those rows
  // move it without leaving the widget.
  hovered.hover_x = 200;
  hovered.hover_y = 120;
  GraphWidget candles = lines;
  candles.series.clear();
  // From first to last number the first and third candles rise (1 to 3, 1.5 to 4.5) and the second
  // falls (3 to 1.5), which gives both the up_color and the down_color row a candle to work on.
  candles.series.push_back(GraphSeries{"ohlc",
                                       Rgb{0, 0, 0},
                                       SeriesKind::candlesticks,
                                       {},
                                       {{1, 4, 0.5, 3}, {3, 3.5, 1, 1.5}, {1.5, 5, 1, 4.5}}});
  candles.x_labels = {"a", "b", "c"};
  // A fixed range from 0 to 6 holds all the candles, which span 0.5 to 5, and gives the y_min and
  // y_max rows a start where the range isn't computed from the data.
  candles.auto_range = false;
  candles.y_min = 0;
  candles.y_max = 6;
  // 2,000 points of two lines read through kept points, a run beginning at 1,200, hovered.
  GraphWidget kept = hovered;
  // The series stay, without values, because the table writes to series[0] and the kept points
  // still need their names and colours. Two are left, one for each kept line.
  for (GraphSeries& s : kept.series) s.values.clear();
  kept.series.resize(2);
  kept.kept = kept_points(2000, 1.0);
  // Has to follow the assignment above, which replaces the whole kept object and its run starts
  // with it.
  kept.kept.run_starts = {1200};
  auto colour = [](Rgb GraphWidget::*field) {
    return [field](GraphWidget& g) { g.*field = Rgb{200, 0, 100}; };
  };
  expect_covered<GraphWidget>(
      "GraphWidget", {lines, hovered, candles, kept},
      with_base<GraphWidget>({
          {"series values", [](GraphWidget& g) { g.series[0].values.assign(3, 9.0); }},
          {"series name", [](GraphWidget& g) { g.series[0].name = "renamed"; }},
          {"series color",
           [](GraphWidget& g) {
             g.series[0].color = Rgb{0, 0, 255};
           }},
          {"series kind", [](GraphWidget& g) { g.series[0].kind = SeriesKind::ohlc_bars; }},
          {"series candles",
           [](GraphWidget& g) {
             g.series[0].candles.push_back({2, 6, 1, 5});
           }},
          {"series up_color",
           [](GraphWidget& g) {
             g.series[0].up_color = Rgb{0, 0, 255};
           }},
          {"series down_color",
           [](GraphWidget& g) {
             g.series[0].down_color = Rgb{0, 0, 255};
           }},
          {"marks",
           [](GraphWidget& g) {
             g.marks.push_back({1.5, Rgb{0, 0, 255}});
           }},
          {"x_labels", [](GraphWidget& g) { g.x_labels.assign(g.x_labels.size(), "q"); }},
          {"view_start", [](GraphWidget& g) { g.view_start = 1; }},
          {"view_count", [](GraphWidget& g) { g.view_count = 2; }},
          {"auto_range", [](GraphWidget& g) { g.auto_range = !g.auto_range; }},
          {"y_min", [](GraphWidget& g) { g.y_min = -3; }},
          {"y_max", [](GraphWidget& g) { g.y_max = 40; }},
          {"min_left_margin", [](GraphWidget& g) { g.min_left_margin = 80; }},
          {"left_margin", [](GraphWidget& g) { g.left_margin = 10; }},
          {"bottom_margin", [](GraphWidget& g) { g.bottom_margin = 40; }},
          {"dragging", [](GraphWidget& g) { g.dragging = !g.dragging; }},
          {"drag_x", [](GraphWidget& g) { g.drag_x = 77; }},
          {"drag_view_start", [](GraphWidget& g) { g.drag_view_start = 2; }},
          {"hovering", [](GraphWidget& g) { g.hovering = !g.hovering; }},
          {"hover_x", [](GraphWidget& g) { g.hover_x = 260; }},
          {"hover_y", [](GraphWidget& g) { g.hover_y = 90; }},
          {"bg_color", colour(&GraphWidget::bg_color)},
          {"grid_color", colour(&GraphWidget::grid_color)},
          {"axis_color", colour(&GraphWidget::axis_color)},
          {"on_view_changed", [](GraphWidget& g) { g.on_view_changed = [](double, double) {}; }},
          {"kept count", [](GraphWidget& g) { g.kept.count = std::max(g.kept.count - 300, 0); }},
          // What the functions give changes only with the revision.
          {"kept envelopes and revision",
           [](GraphWidget& g) {
             // The count stays as it was, so a start with 2,000 points gets the same number at
             // three times the height, and one without kept points gets 50.
             const int count = g.kept.count > 0 ? g.kept.count : 50;
             const std::vector<std::size_t> starts = g.kept.run_starts;
             g.kept = kept_points(count, 3.0);
             // Replacing the kept points also replaced their run starts. Putting them back leaves
             // the values and the revision as the difference this row tests.
             g.kept.run_starts = starts;
             g.kept.revision = 7;
           }},
          {"kept label and revision",
           [](GraphWidget& g) {
             // Functions can't be compared with each other, so a new label only reaches the
             // signature through the revision set beside it.
             g.kept.label = [](int i) { return "t" + std::to_string(i); };
             g.kept.revision = 9;
           }},
          {"kept run_starts", [](GraphWidget& g) { g.kept.run_starts = {600}; }},
      }));
}
