// SPDX-License-Identifier: MIT
// Box primitives in the flat look (Xlib fills, arcs, lines) and the rounded look (cached
// anti-aliased shapes composited over pixels read back from the pass target).
#include "toolkit/shapes.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/panel_cache.h"
#include "toolkit/rounded_rect.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/shape_raster.h"
#include "toolkit/sizes.h"

namespace {

// ---- Target, visual and shape parameters

bool visual_supports_aa(Display* display) {
  int screen = DefaultScreen(display);
  return DefaultVisual(display, screen)->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24;
}

bool target_size(const DrawPass& pass, int& width, int& height) {
  if (pass.target_width > 0 && pass.target_height > 0) {
    width = pass.target_width;
    height = pass.target_height;
    return true;
  }
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (!XGetGeometry(pass.display, pass.target, &root, &x, &y, &w, &h, &border, &depth))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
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

// ---- Pixel layouts of the root visual

// 8-bit channels <-> pixels of the root visual, for layouts other than plain 0x00RRGGBB.
struct ChannelCodec {
  unsigned long mask[3];
  int shift[3];
  unsigned long max[3];
};

ChannelCodec codec_for(const Visual* visual) {
  ChannelCodec codec{{visual->red_mask, visual->green_mask, visual->blue_mask}, {}, {}};
  for (int k = 0; k < 3; ++k) {
    unsigned long m = codec.mask[k];
    int s = 0;
    while (m != 0 && (m & 1) == 0) {
      m >>= 1;
      ++s;
    }
    codec.shift[k] = s;
    codec.max[k] = m == 0 ? 1 : m;
  }
  return codec;
}

std::uint32_t decode_pixel(const ChannelCodec& c, unsigned long pixel) {
  std::uint32_t rgb = 0;
  for (int k = 0; k < 3; ++k) {
    unsigned long v = (pixel & c.mask[k]) >> c.shift[k];
    rgb |= static_cast<std::uint32_t>((v * 255 + c.max[k] / 2) / c.max[k]) << (16 - 8 * k);
  }
  return rgb;
}

unsigned long encode_pixel(const ChannelCodec& c, std::uint32_t rgb) {
  unsigned long pixel = 0;
  for (int k = 0; k < 3; ++k) {
    unsigned long v = (rgb >> (16 - 8 * k)) & 255u;
    pixel |= ((v * c.max[k] + 127) / 255) << c.shift[k];
  }
  return pixel;
}

bool host_is_lsb_first() {
  const std::uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Image words can be used as 0x00RRGGBB straight from the buffer.
bool is_plain_rgb_layout(const XImage* image, const Visual* visual) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && host_is_lsb_first() &&
         visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00 &&
         visual->blue_mask == 0x0000ff;
}

// ---- Compositing over read-back pixels

// Blends the shape over the read-back image in place; (sx, sy) is the shape pixel that lies
// under the image's top-left corner.
void composite_into(XImage* image, const ShapeImage& shape, int sx, int sy,
                    const Visual* visual) {
  if (is_plain_rgb_layout(image, visual)) {
    for (int row = 0; row < image->height; ++row) {
      auto* window = reinterpret_cast<std::uint32_t*>(image->data + row * image->bytes_per_line);
      composite_row(shape, sy + row, sx, image->width, window);
    }
    return;
  }
  const std::uint32_t* shape_row = shape.argb.data() + pixel_index(sx, sy, shape.width);
  ChannelCodec codec = codec_for(visual);
  for (int row = 0; row < image->height; ++row) {
    for (int col = 0; col < image->width; ++col) {
      std::uint32_t s = shape_row[pixel_index(col, row, shape.width)];
      if ((s >> 24) == 0) continue;
      std::uint32_t window = decode_pixel(codec, XGetPixel(image, col, row));
      XPutPixel(image, col, row, encode_pixel(codec, blend_pixel(s, window)));
    }
  }
}

// Writes 0x00RRGGBB pixels into a fresh image of the root visual and puts it at (x, y).
bool put_rgb_pixels(const DrawPass& pass, const std::uint32_t* pixels, int x, int y, int width,
                    int height) {
  Display* display = pass.display;
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  XImage* image =
      XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                   0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return false;
  std::vector<char> buffer(pixel_count(image->bytes_per_line, height));
  image->data = buffer.data();
  bool plain = is_plain_rgb_layout(image, visual);
  ChannelCodec codec = codec_for(visual);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* src = pixels + pixel_index(0, row, width);
    if (plain) {
      std::memcpy(image->data + row * image->bytes_per_line, src, std::size_t(width) * 4);
      continue;
    }
    for (int col = 0; col < width; ++col) XPutPixel(image, col, row, encode_pixel(codec, src[col]));
  }
  XPutImage(display, pass.target, pass.gc, image, 0, 0, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

bool put_opaque_shape(const DrawPass& pass, const ShapeImage& shape, int x, int y) {
  std::vector<std::uint32_t> pixels = rasterize_opaque(shape.params);
  return put_rgb_pixels(pass, pixels.data(), x, y, shape.width, shape.height);
}

// Only the not fully transparent part needs the round trip; the rest keeps its pixels anyway.
Rect readback_rect(const ShapeImage& shape, int x, int y, const Rect& visible) {
  Rect ink = intersect(visible, moved(shape.ink, x, y));
  return ink.empty() ? visible : ink;
}

// Of a rectangle, the part a pass repainting through a clip can show; empty when none.
Rect shown_part(const DrawPass& pass, const Rect& r) {
  if (!pass.clip || r.empty()) return r;
  Region part = XCreateRegion();
  XRectangle box{static_cast<short>(r.left), static_cast<short>(r.top),
                 static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())};
  XUnionRectWithRegion(&box, part, part);
  XIntersectRegion(part, pass.clip, part);
  XClipBox(part, &box);
  const bool none = XEmptyRegion(part);
  XDestroyRegion(part);
  return none ? Rect{} : rect_at(box.x, box.y, box.width, box.height);
}

// One colour known to lie under a box, but where `painted` says otherwise.
struct Uniform {
  unsigned long pixel = 0;
  const std::vector<Rect>* painted = nullptr;
};

// The clear backdrop the pass vouches for under this box.
std::optional<Uniform> uniform_under(const ClearBackdrop* backdrop) {
  if (backdrop) return Uniform{backdrop->pixel, &backdrop->painted};
  return std::nullopt;
}

// One rounded box being composited: the pass, the shape, where its top-left image pixel lies,
// the colour known to lie under it, and the box already blended over that colour, when the
// pass keeps blended boxes.
struct Placement {
  const DrawPass& pass;
  const ShapeImage& shape;
  int x;
  int y;
  std::optional<Uniform> uniform;
  Pixmap blended = 0;
};

bool lies_on_uniform(const Placement& p, const Rect& r) {
  if (!p.uniform) return false;
  for (const Rect& painted : *p.uniform->painted)
    if (!intersect(r, painted).empty()) return false;
  return true;
}

// An image of the root visual filled with one pixel: what reading back a clear area gives.
XImage* image_of_pixel(Display* display, const Rect& r, unsigned long pixel) {
  int screen = DefaultScreen(display);
  const int w = r.width();
  const int h = r.height();
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(std::malloc(pixel_count(image->bytes_per_line, h)));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  if (is_plain_rgb_layout(image, DefaultVisual(display, screen))) {
    for (int row = 0; row < h; ++row) {
      auto* words = reinterpret_cast<std::uint32_t*>(image->data + row * image->bytes_per_line);
      std::fill(words, words + w, static_cast<std::uint32_t>(pixel));
    }
    return image;
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) XPutPixel(image, col, row, pixel);
  return image;
}

XImage* read_under(const Placement& p, const Rect& r) {
  if (lies_on_uniform(p, r)) return image_of_pixel(p.pass.display, r, p.uniform->pixel);
  return XGetImage(p.pass.display, p.pass.target, r.left, r.top, static_cast<unsigned>(r.width()),
                   static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
}

// A rectangle the pass will not show: through its clip the drawing would change nothing.
bool outside_clip(const DrawPass& pass, const Rect& r) {
  return pass.clip && XRectInRegion(pass.clip, r.left, r.top, static_cast<unsigned>(r.width()),
                                    static_cast<unsigned>(r.height())) == RectangleOut;
}

// Over the clear backdrop the blended box is copied, not computed again.
bool copy_blended(const Placement& p, const Rect& r) {
  if (!p.blended || !lies_on_uniform(p, r)) return false;
  XSetGraphicsExposures(p.pass.display, p.pass.gc, False);  // a pixmap source is complete
  XCopyArea(p.pass.display, p.blended, p.pass.target, p.pass.gc, r.left - p.x, r.top - p.y,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), r.left, r.top);
  return true;
}

// Reads one rectangle back, blends the shape over it and puts it back; false when it cannot
// be read.
bool composite_rect(const Placement& p, const Rect& r) {
  if (outside_clip(p.pass, r) || copy_blended(p, r)) return true;
  XImage* image = read_under(p, r);
  if (!image) return false;
  Display* display = p.pass.display;
  composite_into(image, p.shape, r.left - p.x, r.top - p.y,
                 DefaultVisual(display, DefaultScreen(display)));
  XPutImage(display, p.pass.target, p.pass.gc, image, 0, 0, r.left, r.top,
            static_cast<unsigned>(image->width), static_cast<unsigned>(image->height));
  XDestroyImage(image);
  return true;
}

// Paints the opaque core with one rectangle per run of equally coloured rows, then gives the
// GC its foreground back.
void fill_core(const Placement& p, const Rect& core) {
  Display* display = p.pass.display;
  GC gc = p.pass.gc;
  XGCValues saved;
  XGetGCValues(display, gc, GCForeground, &saved);
  ChannelCodec codec = codec_for(DefaultVisual(display, DefaultScreen(display)));
  auto colour_of = [&](int row) {
    return p.shape.argb[pixel_index(core.left - p.x, row - p.y, p.shape.width)] & 0xffffffu;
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

// Large boxes: only the four bands around the opaque core are read back; the core itself
// needs no target pixels and is filled row by row.
bool composite_around_core(const Placement& p, const Rect& area, const Rect& core) {
  const Rect bands[4] = {
      {area.left, area.top, area.right, core.top},
      {area.left, core.bottom, area.right, area.bottom},
      {area.left, core.top, core.left, core.bottom},
      {core.right, core.top, area.right, core.bottom},
  };
  for (const Rect& band : bands)
    if (!band.empty() && !composite_rect(p, band))
      return put_opaque_shape(p.pass, p.shape, p.x, p.y);
  if (!outside_clip(p.pass, core) && !copy_blended(p, core)) fill_core(p, core);
  return true;
}

// The whole shape image blended over the backdrop's pixel, in a pixmap of its own; 0 when none
// can be made.
Pixmap blend_over_pixel(const DrawPass& pass, PanelCache& cache, const ShapeImage& shape,
                        unsigned long pixel) {
  Display* display = pass.display;
  const int screen = DefaultScreen(display);
  XImage* image = image_of_pixel(display, Rect{0, 0, shape.width, shape.height}, pixel);
  if (!image) return 0;
  composite_into(image, shape, 0, 0, DefaultVisual(display, screen));
  const Pixmap pixmap = XCreatePixmap(display, pass.target, static_cast<unsigned>(shape.width),
                                      static_cast<unsigned>(shape.height),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  if (!cache.gc) cache.gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, cache.gc, image, 0, 0, 0, 0, static_cast<unsigned>(shape.width),
            static_cast<unsigned>(shape.height));
  XDestroyImage(image);
  return pixmap;
}

// The blended box for a box over a known colour, from the pass's cache or made for it.
Pixmap blended_box(const DrawPass& pass, const ShapeImage& shape,
                   const std::optional<Uniform>& uniform) {
  if (!uniform || !pass.panels) return 0;
  PanelCache& cache = *pass.panels;
  if (Pixmap kept = find_panel(cache, shape.params, uniform->pixel)) return kept;
  const Pixmap made = blend_over_pixel(pass, cache, shape, uniform->pixel);
  if (made) keep_panel(cache, pass.display, shape.params, uniform->pixel, made);
  return made;
}

// Only the first rounded box after the pass set the backdrop may use it, and only as the face.
const ClearBackdrop* take_backdrop(DrawPass& pass, const Rect& box) {
  if (!pass.backdrop.active) return nullptr;
  pass.backdrop.active = false;
  return pass.backdrop.box == box ? &pass.backdrop : nullptr;
}

bool composite_shape(const DrawPass& pass, const Rect& box, const RoundedFace& face,
                     const ClearBackdrop* backdrop) {
  const int w = box.width();
  const int h = box.height();
  if (w <= 2 || h <= 2) return false;
  if (!visual_supports_aa(pass.display)) return false;
  const ShapeImage& shape = cached_shape(shape_params_for(w, h, face));
  int tw = 0;
  int th = 0;
  if (!target_size(pass, tw, th)) return false;
  Placement p{pass, shape, box.left - shape.margin, box.top - shape.margin,
              uniform_under(backdrop)};
  Rect visible = intersect(Rect{0, 0, tw, th}, rect_at(p.x, p.y, shape.width, shape.height));
  if (pass.readback_limit) visible = intersect(visible, *pass.readback_limit);
  if (visible.empty()) return true;
  Rect area = shown_part(pass, readback_rect(shape, p.x, p.y, visible));
  if (area.empty()) return true;
  p.blended = blended_box(pass, shape, p.uniform);
  Rect core = intersect(area, moved(shape.core, p.x, p.y));
  if (!core.empty() && long(core.width()) * core.height() >= split_area)
    return composite_around_core(p, area, core);
  if (!composite_rect(p, area)) return put_opaque_shape(pass, shape, p.x, p.y);
  return true;
}

// ---- Helpers of the box primitives

Rgb darkened(Rgb c, double f) {
  return Rgb{round_half_away(c.r - c.r * f), round_half_away(c.g - c.g * f),
             round_half_away(c.b - c.b * f)};
}

int button_radius(const Style& style, int w, int h) {
  const ToolkitMetrics& m = toolkit_metrics;
  int base = std::min(std::max(m.radius_base, font_height(style)), 40);
  int r = std::min(round_half_away(base * m.radius_scale_small), std::min(w, h) / 2);
  return std::max(r, 0);
}

bool render_style_shape(DrawPass& pass, const Style& style, const Rect& box, int radius,
                        double shadow_factor) {
  return render_rounded_aa(
      pass, box,
      RoundedFace{radius, lighter(style.bg), darker(style.bg), style.outline, shadow_factor});
}

int panel_radius(const Style& style, const Rect& box) {
  return corner_radius_for(box.width(), box.height(), font_height(style));
}

void set_line_width(const DrawPass& pass, int line_width) {
  XGCValues values;
  values.line_width = line_width;
  XChangeGC(pass.display, pass.gc, GCLineWidth, &values);
}

const int quarter = 90 * 64;

// The protocol's 16-bit fields, cut from ints as the single-shape calls cut them.
XRectangle rectangle(int x, int y, int w, int h) {
  return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                    static_cast<unsigned short>(h)};
}

XSegment segment(int xa, int ya, int xb, int yb) {
  return XSegment{static_cast<short>(xa), static_cast<short>(ya), static_cast<short>(xb),
                  static_cast<short>(yb)};
}

XArc arc(int x, int y, int d, int angle) {
  return XArc{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(d),
              static_cast<unsigned short>(d), static_cast<short>(angle),
              static_cast<short>(quarter)};
}

// The four quarter circles of a box with corners of diameter d: top left, top right, bottom
// right, bottom left.
void corner_arcs(XArc (&arcs)[4], const Rect& b, int d) {
  arcs[0] = arc(b.left, b.top, d, 1 * quarter);
  arcs[1] = arc(b.right - d, b.top, d, 0);
  arcs[2] = arc(b.right - d, b.bottom - d, d, 3 * quarter);
  arcs[3] = arc(b.left, b.bottom - d, d, 2 * quarter);
}

}  // namespace

// ---- Rounded shapes

bool render_rounded_aa(DrawPass& pass, const Rect& box, const RoundedFace& face) {
  return composite_shape(pass, box, face, take_backdrop(pass, box));
}

// ---- Rows of boxes over a widget's own fill

namespace {

// Blends the part of the shape (its image's corner at (x, y)) that lies over the image, whose
// corner is at `at`.
void composite_part(XImage* image, const Rect& at, const ShapeImage& shape, int x, int y,
                    const Visual* visual) {
  const Rect part = intersect(at, rect_at(x, y, shape.width, shape.height));
  if (part.empty()) return;
  if (is_plain_rgb_layout(image, visual)) {
    for (int row = part.top; row < part.bottom; ++row) {
      char* line = image->data + (row - at.top) * image->bytes_per_line;
      auto* window = reinterpret_cast<std::uint32_t*>(line) + (part.left - at.left);
      composite_row(shape, row - y, part.left - x, part.width(), window);
    }
    return;
  }
  ChannelCodec codec = codec_for(visual);
  for (int row = part.top; row < part.bottom; ++row) {
    for (int col = part.left; col < part.right; ++col) {
      std::uint32_t s = shape.argb[pixel_index(col - x, row - y, shape.width)];
      if ((s >> 24) == 0) continue;
      std::uint32_t under = decode_pixel(codec, XGetPixel(image, col - at.left, row - at.top));
      XPutPixel(image, col - at.left, row - at.top, encode_pixel(codec, blend_pixel(s, under)));
    }
  }
}

// The row's boxes blended in order over its pixel, in a pixmap of the row's area; 0 when none
// can be made. `corners` are the image corners of the boxes in frame coordinates.
Pixmap blend_row(const DrawPass& pass, PanelCache& cache, const BlendedRow& row, const Rect& area,
                 const std::vector<int>& corners) {
  Display* display = pass.display;
  const int screen = DefaultScreen(display);
  XImage* image = image_of_pixel(display, area, row.backdrop);
  if (!image) return 0;
  for (std::size_t k = 0; k < row.params.size(); ++k)
    composite_part(image, area, cached_shape(row.params[k]), corners[2 * k], corners[2 * k + 1],
                   DefaultVisual(display, screen));
  const Pixmap pixmap = XCreatePixmap(display, pass.target, static_cast<unsigned>(area.width()),
                                      static_cast<unsigned>(area.height()),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  if (!cache.gc) cache.gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, cache.gc, image, 0, 0, 0, 0, static_cast<unsigned>(area.width()),
            static_cast<unsigned>(area.height()));
  XDestroyImage(image);
  return pixmap;
}

// Reads the rectangle back, blends every box of the row over it in order and puts it back.
bool composite_row_over(const DrawPass& pass, const std::vector<ShapeParams>& params,
                        const std::vector<int>& corners, const Rect& r) {
  Display* display = pass.display;
  XImage* image = XGetImage(display, pass.target, r.left, r.top, static_cast<unsigned>(r.width()),
                            static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
  if (!image) return false;
  for (std::size_t k = 0; k < params.size(); ++k)
    composite_part(image, r, cached_shape(params[k]), corners[2 * k], corners[2 * k + 1],
                   DefaultVisual(display, DefaultScreen(display)));
  XPutImage(display, pass.target, pass.gc, image, 0, 0, r.left, r.top,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
  XDestroyImage(image);
  return true;
}

// The parts of `r` outside `inner`: above, below, and left and right of it between the two.
std::vector<Rect> outside_of(const Rect& r, const Rect& inner) {
  const Rect in = intersect(r, inner);
  if (in.empty()) return {r};
  std::vector<Rect> parts = {
      Rect{r.left, r.top, r.right, in.top}, Rect{r.left, in.bottom, r.right, r.bottom},
      Rect{r.left, in.top, in.left, in.bottom}, Rect{in.right, in.top, r.right, in.bottom}};
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Rect& p) { return p.empty(); }),
              parts.end());
  return parts;
}

// Whether none of the others has a pixel in `r` that the pass shows.
bool misses_all(const DrawPass& pass, const Rect& r, const std::vector<Rect>& others) {
  for (const Rect& other : others) {
    const Rect common = intersect(r, other);
    if (!common.empty() && !outside_clip(pass, common)) return false;
  }
  return true;
}

}  // namespace

bool draw_panels_over_fill(DrawPass& pass, const Style& style, const std::vector<Rect>& boxes,
                           const Rect& fill, unsigned long pixel,
                           const std::vector<Rect>& foreign) {
  if (boxes.empty() || !rounded_enabled() || !style.loaded || !pass.panels ||
      !visual_supports_aa(pass.display))
    return false;
  int tw = 0;
  int th = 0;
  if (!target_size(pass, tw, th)) return false;
  BlendedRow row;
  row.backdrop = pixel;
  std::vector<int> corners;
  Rect inks;
  for (const Rect& box : boxes) {
    if (box.width() <= 2 || box.height() <= 2) return false;
    const RoundedFace face{panel_radius(style, box), lighter(style.bg), darker(style.bg),
                           style.outline, 1.0};
    const ShapeImage& shape = cached_shape(shape_params_for(box.width(), box.height(), face));
    const int x = box.left - shape.margin;
    const int y = box.top - shape.margin;
    row.params.push_back(shape.params);
    row.offsets.insert(row.offsets.end(), {box.left - boxes[0].left, box.top - boxes[0].top});
    corners.insert(corners.end(), {x, y});
    inks = united(inks, moved(shape.ink, x, y));
  }
  Rect visible = intersect(inks, Rect{0, 0, tw, th});
  if (pass.readback_limit) visible = intersect(visible, *pass.readback_limit);
  const Rect shown = shown_part(pass, visible);
  const Rect shown_on_fill = intersect(shown, fill);
  if (!shown.empty() && (shown_on_fill.empty() || !misses_all(pass, shown, foreign))) return false;
  if (shown.empty()) {
    for (const Rect& box : boxes) take_backdrop(pass, box);  // as each box's own draw would
    return true;
  }
  const Rect area = intersect(inks, fill);
  row.area = moved(area, -boxes[0].left, -boxes[0].top);
  const std::vector<ShapeParams> params = row.params;
  Pixmap blended = 0;
  if (const BlendedRow* kept = find_row(*pass.panels, row)) {
    blended = kept->pixmap;
  } else {
    blended = blend_row(pass, *pass.panels, row, area, corners);
    if (!blended) return false;
    row.pixmap = blended;
    keep_row(*pass.panels, pass.display, std::move(row));
  }
  // What lies off the fill (a shadow past the widget's edge) is read back as usual, first, so
  // that a read-back that fails leaves the boxes to the caller with nothing drawn yet.
  std::vector<Rect> off_fill = outside_of(shown, fill);
  off_fill.erase(std::remove_if(off_fill.begin(), off_fill.end(),
                                [&](const Rect& part) { return outside_clip(pass, part); }),
                 off_fill.end());
  if (!off_fill.empty() && !composite_row_over(pass, params, corners, off_fill[0])) return false;
  for (std::size_t i = 1; i < off_fill.size(); ++i)
    composite_row_over(pass, params, corners, off_fill[i]);
  for (const Rect& box : boxes) take_backdrop(pass, box);
  XSetGraphicsExposures(pass.display, pass.gc, False);  // a pixmap source is complete
  XCopyArea(pass.display, blended, pass.target, pass.gc, shown_on_fill.left - area.left,
            shown_on_fill.top - area.top, static_cast<unsigned>(shown_on_fill.width()),
            static_cast<unsigned>(shown_on_fill.height()), shown_on_fill.left, shown_on_fill.top);
  return true;
}

// ---- Box primitives

void fill_style_box(DrawPass& pass, const Style& style, const Rect& box) {
  if (rounded_enabled() && style.loaded &&
      render_style_shape(pass, style, box, panel_radius(style, box), 0.5)) {
    pass.last_aa_box = AaBox{true, box};
    return;
  }
  pass.last_aa_box = AaBox{false, box};
  XSetForeground(pass.display, pass.gc, style.bg_pixel);
  const int w = box.width();
  const int h = box.height();
  const int r = style.corner_radius;
  if (!(r > 0 && 2 * r < std::min(w, h))) {
    XFillRectangle(pass.display, pass.target, pass.gc, box.left, box.top, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
    return;
  }
  const int d = 2 * r;
  // One call for each kind of piece: the requests are those the single calls would queue.
  XRectangle bars[2] = {rectangle(box.left + r, box.top, w - d, h),
                        rectangle(box.left, box.top + r, w, h - d)};
  XFillRectangles(pass.display, pass.target, pass.gc, bars, 2);
  XArc corners[4];
  corner_arcs(corners, box, d);
  XFillArcs(pass.display, pass.target, pass.gc, corners, 4);
}

void stroke_style_box(DrawPass& pass, const Style& style, const Rect& box) {
  const bool after_aa_fill = pass.last_aa_box.antialiased && pass.last_aa_box.box == box;
  pass.last_aa_box.antialiased = false;
  // The anti-aliased ring already is a one-pixel outline.
  if (after_aa_fill && style.border_width < 2) return;
  XSetForeground(pass.display, pass.gc, style.outline_pixel);
  set_line_width(pass, style.border_width);
  const int r = style.corner_radius;
  if (r <= 0) {
    XDrawRectangle(pass.display, pass.target, pass.gc, box.left, box.top,
                   static_cast<unsigned>(box.width()), static_cast<unsigned>(box.height()));
    return;
  }
  const int d = 2 * r;
  const Rect& b = box;
  XSegment sides[4] = {segment(b.left + r, b.top, b.right - r, b.top),
                       segment(b.right, b.top + r, b.right, b.bottom - r),
                       segment(b.left, b.top + r, b.left, b.bottom - r),
                       segment(b.left + r, b.bottom, b.right - r, b.bottom)};
  XDrawSegments(pass.display, pass.target, pass.gc, sides, 4);
  XArc corners[4];
  corner_arcs(corners, box, d);
  XDrawArcs(pass.display, pass.target, pass.gc, corners, 4);
}

void draw_panel(DrawPass& pass, const Style& style, const Rect& box) {
  if (rounded_enabled() && style.loaded &&
      render_style_shape(pass, style, box, panel_radius(style, box), 1.0))
    return;
  fill_style_box(pass, style, box);
  stroke_style_box(pass, style, box);
}

void draw_button_face(DrawPass& pass, const Style& style, const Rect& box) {
  if (rounded_enabled() && style.loaded &&
      render_style_shape(pass, style, box, button_radius(style, box.width(), box.height()), 1.0))
    return;
  fill_style_box(pass, style, box);
  stroke_style_box(pass, style, box);
}

void fill_color_box(DrawPass& pass, const Style& style, const Rect& box, const ColourFill& fill) {
  pass.color_box_antialiased = false;
  if (rounded_enabled()) {
    Rgb colour = fill.colour;
    if (fill.white_means_style && style.loaded && colour == Rgb{255, 255, 255}) colour = style.bg;
    if (fill.gradient) {
      Rgb ring = style.loaded ? style.outline : darkened(colour, 0.22);
      RoundedFace face{panel_radius(style, box), lighter(colour), darker(colour), ring,
                       fill.shadow_factor};
      if (render_rounded_aa(pass, box, face)) {
        pass.color_box_antialiased = true;
        return;
      }
    }
  }
  XFillRectangle(pass.display, pass.target, pass.gc, box.left, box.top,
                 static_cast<unsigned>(box.width()), static_cast<unsigned>(box.height()));
}
