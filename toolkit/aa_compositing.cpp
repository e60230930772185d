// SPDX-License-Identifier: MIT
// Compositing anti-aliased shapes over the pass target: over pixels read back, or copied from a
// blend kept over the one pixel the pass knows to lie beneath.
#include "toolkit/aa_compositing.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/panel_cache.h"
#include "toolkit/pixel_codec.h"
#include "toolkit/rounded_rect.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/sizes.h"

namespace {

// ---- Where the shapes meet the pass

// Of a rectangle, the part a pass repainting through a clip can show; empty when none.
Rect shown_part(const DrawPass& pass, const Rect& r) {
  return pass.clip ? part_in(*pass.clip, r) : r;
}

// A rectangle the pass will not show: through its clip the drawing would change nothing.
bool outside_clip(const DrawPass& pass, const Rect& r) {
  return r.empty() || (pass.clip && !meets(*pass.clip, r));
}

// What lies beneath part of an area, as the pass painted it: one pixel, and the shapes blended
// over it since, oldest first.
struct Beneath {
  unsigned long pixel = 0;
  std::vector<PlacedShape> shapes;
};

// Beyond this many shapes over one another, reading back is cheaper than blending them all.
constexpr std::size_t most_stacked = 4;

// Looks back from the last thing painted for what lies beneath `area`, which is narrowed to the
// part where it is known (inside a fill, or an outline's hollow); none when no part is known.
std::optional<Beneath> beneath(const DrawPass& pass, Rect& area) {
  Beneath found;
  for (auto e = pass.painted.rbegin(); e != pass.painted.rend(); ++e) {
    if (intersect(e->bounds, area).empty()) continue;
    if (e->is_shape) {
      if (found.shapes.size() == most_stacked) return std::nullopt;
      found.shapes.insert(found.shapes.begin(), e->shape);
      continue;
    }
    if (e->opaque) {
      area = intersect(area, e->bounds);
      found.pixel = e->pixel;
      return found;
    }
    area = intersect(area, e->hollow);  // inside an outline, what lay there before shows
    if (area.empty()) return std::nullopt;
  }
  if (!pass.background) return std::nullopt;
  found.pixel = *pass.background;
  return found;
}

// ---- Blending into images

// Where a shape's image lies on the target.
Rect image_rect(const ShapeImage& image, const PlacedShape& s) {
  return rect_at(s.left - image.margin, s.top - image.margin, image.width, image.height);
}

Rect ink_of(const PlacedShape& s) {
  const ShapeImage& image = cached_shape(s.params);
  return moved(image.ink, s.left - image.margin, s.top - image.margin);
}

Visual* visual_of(Display* display) { return DefaultVisual(display, DefaultScreen(display)); }

// Blends, in order, the part of each shape that lies over the image, whose top-left pixel is the
// target's (at.left, at.top).
void composite_over(XImage* image, const Rect& at, const PlacedShape* shapes, std::size_t count,
                    const Visual* visual) {
  const bool plain = is_plain_rgb_layout(image, visual);
  const ChannelCodec codec = codec_for(visual);
  for (std::size_t k = 0; k < count; ++k) {
    const ShapeImage& shape = cached_shape(shapes[k].params);
    const Rect placed = image_rect(shape, shapes[k]);
    const Rect part = intersect(at, placed);
    for (int row = part.top; row < part.bottom; ++row) {
      if (plain) {
        char* line = image->data + (row - at.top) * image->bytes_per_line;
        composite_row(shape, row - placed.top, part.left - placed.left, part.width(),
                      reinterpret_cast<std::uint32_t*>(line) + (part.left - at.left));
        continue;
      }
      for (int col = part.left; col < part.right; ++col) {
        const std::uint32_t s =
            shape.argb[pixel_index(col - placed.left, row - placed.top, shape.width)];
        if ((s >> 24) == 0) continue;
        const int x = col - at.left;
        const int y = row - at.top;
        XPutPixel(image, x, y,
                  encode_pixel(codec, blend_pixel(s, decode_pixel(codec, XGetPixel(image, x, y)))));
      }
    }
  }
}

// A blend of shapes over one pixel, kept as a pixmap of their ink.
struct Blend {
  Pixmap pixmap = 0;
  Rect area;
};

// The shapes beneath and the one being drawn, blended in order over the pixel: from the pass's
// cache, or made and kept there. None when the pass keeps no cache or nothing can be made.
Blend blend_of(const DrawPass& pass, const Beneath& under, const PlacedShape& shape) {
  Blend blend;
  if (!pass.panels) return blend;
  std::vector<PlacedShape> stack = under.shapes;
  stack.push_back(shape);
  for (const PlacedShape& s : stack) blend.area = united(blend.area, ink_of(s));
  blend.pixmap = find_blended(*pass.panels, stack.data(), stack.size(), under.pixel);
  if (blend.pixmap) return blend;
  Display* display = pass.display;
  XImage* image = image_of_pixel(display, blend.area, under.pixel);
  if (!image) return Blend{};
  composite_over(image, blend.area, stack.data(), stack.size(), visual_of(display));
  const unsigned w = static_cast<unsigned>(blend.area.width());
  const unsigned h = static_cast<unsigned>(blend.area.height());
  blend.pixmap =
      XCreatePixmap(display, pass.target, w, h,
                    static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
  PanelCache& cache = *pass.panels;
  if (!cache.gc) cache.gc = XCreateGC(display, blend.pixmap, 0, nullptr);
  XPutImage(display, blend.pixmap, cache.gc, image, 0, 0, 0, 0, w, h);
  XDestroyImage(image);
  keep_blended(cache, display, stack.data(), stack.size(), under.pixel, blend.pixmap, long(w) * h);
  return blend;
}

void copy_blend(const DrawPass& pass, const Blend& blend, const Rect& r) {
  XSetGraphicsExposures(pass.display, pass.gc, False);  // a pixmap source is complete
  XCopyArea(pass.display, blend.pixmap, pass.target, pass.gc, r.left - blend.area.left,
            r.top - blend.area.top, static_cast<unsigned>(r.width()),
            static_cast<unsigned>(r.height()), r.left, r.top);
}

// One shape being composited, and what was last found beneath part of it.
struct Placement {
  DrawPass& pass;
  const PlacedShape& shape;
  std::optional<Beneath> last_beneath;
};

// Blends the shape over the rectangle's pixels (or over what is known to lie beneath all of
// it) and puts it back; false when it cannot be read.
bool blend_in_place(const Placement& p, const Rect& r, const std::optional<Beneath>& under) {
  Display* display = p.pass.display;
  XImage* image =
      under ? image_of_pixel(display, r, under->pixel)
            : XGetImage(display, p.pass.target, r.left, r.top, static_cast<unsigned>(r.width()),
                        static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
  if (!image) return false;
  if (under)
    composite_over(image, r, under->shapes.data(), under->shapes.size(), visual_of(display));
  composite_over(image, r, &p.shape, 1, visual_of(display));
  XPutImage(display, p.pass.target, p.pass.gc, image, 0, 0, r.left, r.top,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
  XDestroyImage(image);
  return true;
}

// Brings the shape onto one rectangle of the target: where what lies beneath is known, copied
// from its blend over that, elsewhere blended over what is read back. False when that cannot
// be read.
bool composite_rect(Placement& p, const Rect& r) {
  if (outside_clip(p.pass, r)) return true;
  Rect known = r;
  const std::optional<Beneath> under = beneath(p.pass, known);
  const Blend blend = under ? blend_of(p.pass, *under, p.shape) : Blend{};
  if (!blend.pixmap) return blend_in_place(p, r, known == r ? under : std::nullopt);
  p.last_beneath = under;
  copy_blend(p.pass, blend, known);
  Rect rest[4];
  for (int i = outside_of(r, known, rest); i-- > 0;)
    if (!outside_clip(p.pass, rest[i]) && !blend_in_place(p, rest[i], std::nullopt)) return false;
  return true;
}

// Paints the opaque core with one rectangle per run of equally coloured rows, then gives the
// GC its foreground back.
void fill_core(const Placement& p, const Rect& core) {
  const ShapeImage& shape = cached_shape(p.shape.params);
  Display* display = p.pass.display;
  GC gc = p.pass.gc;
  XGCValues saved;
  XGetGCValues(display, gc, GCForeground, &saved);
  const ChannelCodec codec = codec_for(visual_of(display));
  const Rect placed = image_rect(shape, p.shape);
  auto colour_of = [&](int row) {
    return shape.argb[pixel_index(core.left - placed.left, row - placed.top, shape.width)] &
           0xffffffu;
  };
  int run = core.top;
  for (int row = core.top + 1; row <= core.bottom; ++row) {
    if (row < core.bottom && colour_of(row) == colour_of(run)) continue;
    XSetForeground(display, gc, encode_pixel(codec, colour_of(run)));
    XFillRectangle(display, p.pass.target, gc, core.left, run, static_cast<unsigned>(core.width()),
                   static_cast<unsigned>(row - run));
    run = row;
  }
  XSetForeground(display, gc, saved.foreground);
}

// Below this many core pixels the three extra round trips cost more than the transfer saved.
const long split_area = 32768;

// A large box: only the four bands around its opaque core need what lies beneath; the core,
// the same over anything, is copied from any blend of the box or filled row by row.
bool composite_around_core(Placement& p, const Rect& area, const Rect& core) {
  const Rect bands[4] = {
      {area.left, area.top, area.right, core.top},
      {area.left, core.bottom, area.right, area.bottom},
      {area.left, core.top, core.left, core.bottom},
      {core.right, core.top, area.right, core.bottom},
  };
  for (const Rect& band : bands)
    if (!band.empty() && !composite_rect(p, band)) return false;
  if (outside_clip(p.pass, core)) return true;
  Rect known = core;
  if (!p.last_beneath) p.last_beneath = beneath(p.pass, known);
  const Blend blend = p.last_beneath ? blend_of(p.pass, *p.last_beneath, p.shape) : Blend{};
  if (blend.pixmap)
    copy_blend(p.pass, blend, core);
  else
    fill_core(p, core);
  return true;
}

// The shape's images and inks are fetched where they are used: a miss of another shape may
// empty the shape cache.
bool composite_area(Placement& p, const Rect& area) {
  const ShapeImage& shape = cached_shape(p.shape.params);
  const Rect core =
      intersect(area, moved(shape.core, p.shape.left - shape.margin, p.shape.top - shape.margin));
  if (!core.empty() && long(core.width()) * core.height() >= split_area)
    return composite_around_core(p, area, core);
  return composite_rect(p, area);
}

}  // namespace

// ---- The look of a box

bool antialias_possible(Display* display) {
  return display && rounded_enabled() && visual_supports_aa(display);
}

ShapeParams shape_params_for(int w, int h, const RoundedFace& face) {
  const ToolkitMetrics& m = toolkit_metrics;
  ShapeParams p;
  p.width = w;
  p.height = h;
  p.radius = std::min(face.radius, std::min(w, h) / 2);
  p.ring_width = m.aa_border_width;
  p.shadow_offset = m.shadow_offset;
  p.shadow_blur = m.shadow_blur;
  p.shadow_strength = face.shadow_factor * m.shadow_opacity;
  p.top = face.top;
  p.bottom = face.bottom;
  p.ring = face.ring;
  p.backdrop = m.backdrop;
  return p;
}

RoundedFace style_face(const Style& style, int radius, double shadow_factor) {
  return RoundedFace{radius, lighter(style.bg), darker(style.bg), style.outline, shadow_factor};
}

int panel_radius(const Style& style, const Rect& box) {
  return corner_radius_for(box.width(), box.height(), font_height(style));
}

int button_radius(const Style& style, int w, int h) {
  const ToolkitMetrics& m = toolkit_metrics;
  int base = std::min(std::max(m.radius_base, font_height(style)), 40);
  int r = std::min(round_half_away(base * m.radius_scale_small), std::min(w, h) / 2);
  return std::max(r, 0);
}

Rgb darkened(Rgb c, double f) {
  return Rgb{round_half_away(c.r - c.r * f), round_half_away(c.g - c.g * f),
             round_half_away(c.b - c.b * f)};
}

// ---- Compositing

bool composite_shape(DrawPass& pass, const PlacedShape& shape) {
  if (shape.params.width <= 2 || shape.params.height <= 2) return false;
  if (!visual_supports_aa(pass.display)) return false;
  int tw = 0;
  int th = 0;
  if (!target_size(pass, tw, th)) return false;
  const Rect area = shown_part(pass, intersect(Rect{0, 0, tw, th}, ink_of(shape)));
  Placement p{pass, shape, std::nullopt};
  if (area.empty() || composite_area(p, area)) return true;
  const ShapeImage& image = cached_shape(shape.params);
  const Rect placed = image_rect(image, shape);
  const std::vector<std::uint32_t> pixels = rasterize_opaque(image.params);
  put_rgb_pixels(pass, pixels.data(), placed.left, placed.top, placed.width(), placed.height());
  return true;
}

bool render_rounded_aa(DrawPass& pass, const Rect& box, const RoundedFace& face) {
  return composite_shape(
      pass, PlacedShape{shape_params_for(box.width(), box.height(), face), box.left, box.top});
}
