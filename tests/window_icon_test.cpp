// SPDX-License-Identifier: MIT
// The window icon: its design is the one data/stallviz.svg draws, its pixels are straight ARGB
// at every offered size, and the property lists each size before its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_icon.h"
#include "tests/support/process.h"

namespace {

using Attributes = std::map<std::string, std::string>;

std::string read_source_file(const std::string& relative) {
  std::string text;
  // Line ends are put back because the parsing below takes a newline as a separator between
  // attributes.
  for (const std::string& line : source_file_lines(relative)) text += line + "\n";
  return text;
}

// name="value" pairs of one element's text.
Attributes attributes_of(std::string element) {
  Attributes attributes;
  for (size_t equals; (equals = element.find("=\"")) != std::string::npos;) {
    // The name starts after the last blank before the equals sign. With no blank there,
    // find_last_of gives npos, and adding 1 wraps it to 0, the start of the text.
    size_t name_start = element.find_last_of(" \n\t", equals) + 1;
    size_t value_end = element.find('"', equals + 2);
    attributes[element.substr(name_start, equals - name_start)] =
        element.substr(equals + 2, value_end - equals - 2);
    // Dropping the part just read lets the next search start afresh: x="4" rx="12" gives x first,
    // then rx from what remains.
    element.erase(0, value_end + 1);
  }
  return attributes;
}

// The attributes of every element of these names, in document order.
std::vector<Attributes> svg_elements(const std::string& svg, std::vector<std::string> names) {
  std::vector<Attributes> elements;
  for (size_t open = svg.find('<'); open != std::string::npos; open = svg.find('<', open + 1)) {
    // A closing tag yields a name with a leading slash, so it never matches a wanted name and is
    // passed over.
    size_t name_end = svg.find_first_of(" \n>", open);
    std::string name = svg.substr(open + 1, name_end - open - 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    elements.push_back(attributes_of(svg.substr(name_end, svg.find('>', open) - name_end)));
  }
  return elements;
}

std::uint32_t colour(const std::string& hash_rrggbb) {
  // Skips the leading # and reads the rest as hexadecimal, so #161b22 becomes 0x161b22.
  return static_cast<std::uint32_t>(std::stoul(hash_rrggbb.substr(1), nullptr, 16));
}

// "10,40 18,36" (polyline points) or "M10 46 H54" (a move and horizontal lines).
std::vector<IconPoint> svg_points(const Attributes& element) {
  std::vector<IconPoint> points;
  if (element.count("points")) {
    std::istringstream in(element.at("points"));
    IconPoint p;
    char comma = 0;
    while (in >> p.x >> comma >> p.y) points.push_back(p);
    return points;
  }
  std::istringstream in(element.at("d"));
  char command = 0;
  // The point is kept between commands because H gives only an x. For "M10 46 H54", M sets 10,46
  // and H changes x alone, which gives 54,46.
  IconPoint p;
  while (in >> command) {
    if (command == 'M') in >> p.x >> p.y;
    if (command == 'H') in >> p.x;
    points.push_back(p);
  }
  return points;
}

// Reads the design from the first svg and rect elements and then the lines in document order, the
// order in which the test pairs them with the built-in strokes. A missing element or attribute
// makes at() throw, which fails the test.
IconDesign design_from_svg(const std::string& svg) {
  IconDesign d;
  Attributes root = svg_elements(svg, {"svg"}).at(0);
  d.view_size = std::stod(root.at("width"));
  Attributes box = svg_elements(svg, {"rect"}).at(0);
  d.box_x = std::stod(box.at("x"));
  d.box_y = std::stod(box.at("y"));
  d.box_size = std::stod(box.at("width"));
  EXPECT_EQ(box.at("height"), box.at("width")) << "the icon's background is a square";
  d.box_radius = std::stod(box.at("rx"));
  d.box_rgb = colour(box.at("fill"));
  for (const Attributes& a : svg_elements(svg, {"path", "polyline"}))
    d.strokes.push_back({svg_points(a), std::stod(a.at("stroke-width")), colour(a.at("stroke"))});
  return d;
}

std::uint32_t pixel_at(const std::vector<std::uint32_t>& pixels, int size, int x, int y) {
  return pixels[static_cast<size_t>(y * size + x)];
}

}  // namespace

TEST(WindowIcon, DesignIsTheOneTheSvgDraws) {
  IconDesign svg = design_from_svg(read_source_file("data/stallviz.svg"));
  const IconDesign& ours = stallviz_icon_design();
  EXPECT_EQ(ours.view_size, svg.view_size);
  EXPECT_EQ(ours.box_x, svg.box_x);
  EXPECT_EQ(ours.box_y, svg.box_y);
  EXPECT_EQ(ours.box_size, svg.box_size);
  EXPECT_EQ(ours.box_radius, svg.box_radius);
  EXPECT_EQ(ours.box_rgb, svg.box_rgb);
  // The counts must match before the loop, since it uses one index for both lists. The same holds
  // for the points of a stroke below.
  ASSERT_EQ(ours.strokes.size(), svg.strokes.size());
  for (size_t i = 0; i < ours.strokes.size(); ++i) {
    SCOPED_TRACE("stroke " + std::to_string(i));
    EXPECT_EQ(ours.strokes[i].width, svg.strokes[i].width);
    EXPECT_EQ(ours.strokes[i].rgb, svg.strokes[i].rgb);
    ASSERT_EQ(ours.strokes[i].points.size(), svg.strokes[i].points.size());
    for (size_t k = 0; k < ours.strokes[i].points.size(); ++k) {
      EXPECT_EQ(ours.strokes[i].points[k].x, svg.strokes[i].points[k].x) << "point " << k;
      EXPECT_EQ(ours.strokes[i].points[k].y, svg.strokes[i].points[k].y) << "point " << k;
    }
  }
}

// At 48 pixels one pixel is 4/3 of the design's units.
TEST(WindowIcon, PixelsAreStraightArgbOfTheDesign) {
  std::vector<std::uint32_t> icon = rasterize_icon(stallviz_icon_design(), 48);
  ASSERT_EQ(icon.size(), 48u * 48u);
  struct Case {
    const char* where;
    int x;
    int y;
    std::uint32_t argb;
  };
  // The pixels are picked by their centres. For the baseline, 24.5 and 34.5 times 4/3 give about
  // 32.7 and 46 in design units.
  const Case cases[] = {
      {"outside the rounded corner", 0, 0, 0x00000000},
      {"the background away from the lines", 24, 6, 0xff161b22},
      {"the baseline", 24, 34, 0xff8b949e},
      {"the cpu line", 33, 16, 0xfff85149},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pixel_at(icon, 48, c.x, c.y), c.argb) << c.where;
  // Half covered by the background's left edge: partly transparent, the colour not darkened.
  std::uint32_t edge = pixel_at(icon, 48, 1, 24);
  // The bounds allow roughly a quarter to three quarters coverage, so the exact way of smoothing
  // is left open. The colour must match exactly, though: multiplied by an alpha of one half,
  // 0x161b22 would come out near 0x0b0d11.
  EXPECT_GT(edge >> 24, 0x40u);
  EXPECT_LT(edge >> 24, 0xc0u);
  EXPECT_EQ(edge & 0xffffff, 0x161b22u);
}

TEST(WindowIcon, PropertyListsEachSizeBeforeItsPixels) {
  std::vector<std::uint32_t> property = window_icon_property();
  size_t at = 0;
  for (int size : window_icon_sizes()) {
    // Makes sure both size entries exist before they are read, and stops the test if the list ends
    // early.
    ASSERT_LT(at + 1, property.size());
    EXPECT_EQ(property[at], static_cast<std::uint32_t>(size));
    EXPECT_EQ(property[at + 1], static_cast<std::uint32_t>(size));
    std::vector<std::uint32_t> pixels = rasterize_icon(stallviz_icon_design(), size);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), property.data() + at + 2)) << size;
    // Steps over width, height and pixels to the next block: a 48 pixel icon takes 2 + 2,304 =
    // 2,306 entries.
    at += 2 + pixels.size();
  }
  // Ending exactly at the end shows that nothing follows the last icon.
  EXPECT_EQ(at, property.size());
}
