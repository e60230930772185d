// Box primitives in the flat look (Xlib fills, arcs, lines) and the rounded look (cached
// anti-aliased shapes composited over pixels read back from the drawable).
#include "toolkit/shapes.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/rounded_rect.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/shape_raster.h"

AaBox last_aa_box;
ReadbackLimit readback_limit;
Region pass_clip_region = nullptr;
ClearBackdrop clear_backdrop;
bool color_box_antialiased = false;

namespace {

// ---- Drawable, visual and shape parameters

struct PixmapSize {
  Display* display = nullptr;
  Drawable pixmap = 0;
  int width = 0;
  int height = 0;
};

PixmapSize remembered_pixmap;

// Half-open rectangle in drawable coordinates.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

bool is_empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

Rect intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool visual_supports_aa(Display* display) {
  int screen = DefaultScreen(display);
  return DefaultVisual(display, screen)->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24;
}

bool drawable_size(Display* display, Drawable drawable, int& width, int& height) {
  if (drawable != 0 && display == remembered_pixmap.display &&
      drawable == remembered_pixmap.pixmap) {
    width = remembered_pixmap.width;
    height = remembered_pixmap.height;
    return true;
  }
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (!XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

ShapeParams shape_params_for(int w, int h, int radius, Rgb top, Rgb bottom, Rgb ring,
                             double shadow_factor) {
  const ToolkitMetrics& m = toolkit_metrics;
  ShapeParams p;
  p.width = w;
  p.height = h;
  p.radius = std::min(radius, std::min(w, h) / 2);
  p.ring_width = m.aa_border_width;
  p.shadow_offset = m.shadow_offset;
  p.shadow_blur = m.shadow_blur;
  p.shadow_strength = shadow_factor * m.shadow_opacity;
  p.top = top;
  p.bottom = bottom;
  p.ring = ring;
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
  const std::uint32_t* shape_row = shape.argb.data() + std::size_t(sy) * shape.width + sx;
  ChannelCodec codec = codec_for(visual);
  for (int row = 0; row < image->height; ++row) {
    for (int col = 0; col < image->width; ++col) {
      std::uint32_t s = shape_row[std::size_t(row) * shape.width + col];
      if ((s >> 24) == 0) continue;
      std::uint32_t window = decode_pixel(codec, XGetPixel(image, col, row));
      XPutPixel(image, col, row, encode_pixel(codec, blend_pixel(s, window)));
    }
  }
}

// Writes 0x00RRGGBB pixels into a fresh image of the root visual and puts it at (x, y).
bool put_rgb_pixels(Display* display, Drawable drawable, GC gc, const std::uint32_t* pixels,
                    int x, int y, int width, int height) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  XImage* image = XCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, 0,
                               nullptr, width, height, 32, 0);
  if (!image) return false;
  std::vector<char> buffer(std::size_t(image->bytes_per_line) * height);
  image->data = buffer.data();
  bool plain = is_plain_rgb_layout(image, visual);
  ChannelCodec codec = codec_for(visual);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* src = pixels + std::size_t(row) * width;
    if (plain) {
      std::memcpy(image->data + row * image->bytes_per_line, src, std::size_t(width) * 4);
      continue;
    }
    for (int col = 0; col < width; ++col) XPutPixel(image, col, row, encode_pixel(codec, src[col]));
  }
  XPutImage(display, drawable, gc, image, 0, 0, x, y, width, height);
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

bool put_opaque_shape(Display* display, Drawable drawable, GC gc, const ShapeImage& shape,
                      int x, int y) {
  std::vector<std::uint32_t> pixels = rasterize_opaque(shape.params);
  return put_rgb_pixels(display, drawable, gc, pixels.data(), x, y, shape.width, shape.height);
}

// Only the not fully transparent part needs the round trip; the rest keeps its pixels anyway.
Rect readback_rect(const ShapeImage& shape, int x, int y, const Rect& visible) {
  Rect ink = intersect(visible, Rect{x + shape.ink.left, y + shape.ink.top, x + shape.ink.right,
                                     y + shape.ink.bottom});
  return is_empty(ink) ? visible : ink;
}

Rect placed(const ImageRect& r, int x, int y) {
  return Rect{x + r.left, y + r.top, x + r.right, y + r.bottom};
}

// The backdrop of the box being drawn, when the pass vouches that `r` is still clear.
const ClearBackdrop* backdrop_for = nullptr;

bool lies_on_clear_backdrop(const Rect& r) {
  if (!backdrop_for) return false;
  for (const ReadbackLimit& p : backdrop_for->painted)
    if (!is_empty(intersect(r, Rect{p.left, p.top, p.right, p.bottom}))) return false;
  return true;
}

// An image of the root visual filled with one pixel: what reading back a clear area gives.
XImage* image_of_pixel(Display* display, const Rect& r, unsigned long pixel) {
  int screen = DefaultScreen(display);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               DefaultDepth(display, screen), ZPixmap, 0, nullptr, width, height,
                               32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  if (is_plain_rgb_layout(image, DefaultVisual(display, screen))) {
    for (int row = 0; row < height; ++row) {
      auto* words = reinterpret_cast<std::uint32_t*>(image->data + row * image->bytes_per_line);
      std::fill(words, words + width, static_cast<std::uint32_t>(pixel));
    }
    return image;
  }
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) XPutPixel(image, col, row, pixel);
  return image;
}

XImage* read_under(Display* display, Drawable drawable, const Rect& r) {
  if (lies_on_clear_backdrop(r)) return image_of_pixel(display, r, backdrop_for->pixel);
  return XGetImage(display, drawable, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   AllPlanes, ZPixmap);
}

// Reads one rectangle back, blends the shape over it and puts it back; false when it cannot
// be read. The shape image's top-left pixel lies at (x, y).
bool composite_rect(Display* display, Drawable drawable, GC gc, const ShapeImage& shape, int x,
                    int y, const Rect& r) {
  XImage* image = read_under(display, drawable, r);
  if (!image) return false;
  composite_into(image, shape, r.left - x, r.top - y,
                 DefaultVisual(display, DefaultScreen(display)));
  XPutImage(display, drawable, gc, image, 0, 0, r.left, r.top, image->width, image->height);
  XDestroyImage(image);
  return true;
}

// Paints the opaque core with one rectangle per run of equally coloured rows, then gives the
// GC its foreground back.
void fill_core(Display* display, GC gc, Drawable drawable, const ShapeImage& shape, int x, int y,
               const Rect& core) {
  XGCValues saved;
  XGetGCValues(display, gc, GCForeground, &saved);
  ChannelCodec codec = codec_for(DefaultVisual(display, DefaultScreen(display)));
  auto colour_of = [&](int row) {
    return shape.argb[std::size_t(row - y) * shape.width + (core.left - x)] & 0xffffffu;
  };
  int run = core.top;
  for (int row = core.top + 1; row <= core.bottom; ++row) {
    if (row < core.bottom && colour_of(row) == colour_of(run)) continue;
    XSetForeground(display, gc, encode_pixel(codec, colour_of(run)));
    XFillRectangle(display, drawable, gc, core.left, run, core.right - core.left, row - run);
    run = row;
  }
  XSetForeground(display, gc, saved.foreground);
}

// Below this many core pixels the three extra round trips cost more than the transfer saved.
const long split_area = 32768;

// Large boxes: only the four bands around the opaque core are read back; the core itself
// needs no window pixels and is filled row by row.
bool composite_around_core(Display* display, Drawable drawable, GC gc, const ShapeImage& shape,
                           int x, int y, const Rect& area, const Rect& core) {
  const Rect bands[4] = {
      {area.left, area.top, area.right, core.top},
      {area.left, core.bottom, area.right, area.bottom},
      {area.left, core.top, core.left, core.bottom},
      {core.right, core.top, area.right, core.bottom},
  };
  for (const Rect& band : bands)
    if (!is_empty(band) && !composite_rect(display, drawable, gc, shape, x, y, band))
      return put_opaque_shape(display, drawable, gc, shape, x, y);
  fill_core(display, gc, drawable, shape, x, y, core);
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

bool render_style_shape(Display* display, Drawable drawable, GC gc, const Style& style, int x1,
                        int y1, int x2, int y2, int radius, double shadow_factor) {
  return render_rounded_aa(display, drawable, gc, x1, y1, x2, y2, radius, lighter(style.bg),
                           darker(style.bg), style.outline, shadow_factor);
}

void set_line_width(Display* display, GC gc, int width) {
  XGCValues values;
  values.line_width = width;
  XChangeGC(display, gc, GCLineWidth, &values);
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
void corner_arcs(XArc (&arcs)[4], int x1, int y1, int x2, int y2, int d) {
  arcs[0] = arc(x1, y1, d, 1 * quarter);
  arcs[1] = arc(x2 - d, y1, d, 0);
  arcs[2] = arc(x2 - d, y2 - d, d, 3 * quarter);
  arcs[3] = arc(x1, y2 - d, d, 2 * quarter);
}

}  // namespace

// ---- Rounded shapes

void remember_pixmap_size(Display* display, Drawable pixmap, int width, int height) {
  remembered_pixmap = PixmapSize{display, pixmap, width, height};
}

void forget_pixmap_size(Display* display, Drawable pixmap) {
  if (remembered_pixmap.display == display && remembered_pixmap.pixmap == pixmap)
    remembered_pixmap = PixmapSize{};
}

static bool render_rounded_aa_over(Display* display, Drawable drawable, GC gc, int x1, int y1,
                                   int x2, int y2, int radius, Rgb top, Rgb bottom, Rgb ring,
                                   double shadow_factor);

// Only the first rounded box after the pass set the backdrop may use it, and only as the face.
const ClearBackdrop* take_backdrop(int x1, int y1, int x2, int y2) {
  if (!clear_backdrop.active) return nullptr;
  clear_backdrop.active = false;
  const ClearBackdrop& b = clear_backdrop;
  return b.box_x1 == x1 && b.box_y1 == y1 && b.box_x2 == x2 && b.box_y2 == y2 ? &b : nullptr;
}

bool render_rounded_aa(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
                       int radius, Rgb top, Rgb bottom, Rgb ring, double shadow_factor) {
  backdrop_for = take_backdrop(x1, y1, x2, y2);
  bool drawn = render_rounded_aa_over(display, drawable, gc, x1, y1, x2, y2, radius, top, bottom,
                                      ring, shadow_factor);
  backdrop_for = nullptr;
  return drawn;
}

static bool render_rounded_aa_over(Display* display, Drawable drawable, GC gc, int x1, int y1,
                                   int x2, int y2, int radius, Rgb top, Rgb bottom, Rgb ring,
                                   double shadow_factor) {
  int w = x2 - x1;
  int h = y2 - y1;
  if (w <= 2 || h <= 2) return false;
  if (!visual_supports_aa(display)) return false;
  const ShapeImage& shape =
      cached_shape(shape_params_for(w, h, radius, top, bottom, ring, shadow_factor));
  int dw = 0;
  int dh = 0;
  if (!drawable_size(display, drawable, dw, dh)) return false;
  int x = x1 - shape.margin;
  int y = y1 - shape.margin;
  Rect visible = intersect(Rect{0, 0, dw, dh}, Rect{x, y, x + shape.width, y + shape.height});
  if (readback_limit.active)
    visible = intersect(visible, Rect{readback_limit.left, readback_limit.top,
                                      readback_limit.right, readback_limit.bottom});
  if (is_empty(visible)) return true;
  Rect area = readback_rect(shape, x, y, visible);
  Rect core = intersect(area, placed(shape.core, x, y));
  if (!is_empty(core) && long(core.right - core.left) * (core.bottom - core.top) >= split_area)
    return composite_around_core(display, drawable, gc, shape, x, y, area, core);
  if (!composite_rect(display, drawable, gc, shape, x, y, area))
    return put_opaque_shape(display, drawable, gc, shape, x, y);
  return true;
}

// ---- Box primitives

void fill_style_box(Display* display, Drawable drawable, GC gc, const Style& style, int x1, int y1,
                    int x2, int y2) {
  int w = x2 - x1;
  int h = y2 - y1;
  if (rounded_enabled() && style.loaded &&
      render_style_shape(display, drawable, gc, style, x1, y1, x2, y2,
                         corner_radius_for(w, h, font_height(style)), 0.5)) {
    last_aa_box = AaBox{true, x1, y1, x2, y2};
    return;
  }
  last_aa_box = AaBox{false, x1, y1, x2, y2};
  XSetForeground(display, gc, style.bg_pixel);
  int r = style.corner_radius;
  if (!(r > 0 && 2 * r < std::min(w, h))) {
    XFillRectangle(display, drawable, gc, x1, y1, w, h);
    return;
  }
  int d = 2 * r;
  // One call for each kind of piece: the requests are those the single calls would queue.
  XRectangle bars[2] = {rectangle(x1 + r, y1, w - d, h), rectangle(x1, y1 + r, w, h - d)};
  XFillRectangles(display, drawable, gc, bars, 2);
  XArc corners[4];
  corner_arcs(corners, x1, y1, x2, y2, d);
  XFillArcs(display, drawable, gc, corners, 4);
}

void stroke_style_box(Display* display, Drawable drawable, GC gc, const Style& style, int x1,
                      int y1, int x2, int y2) {
  const AaBox& box = last_aa_box;
  bool after_aa_fill =
      box.antialiased && box.x1 == x1 && box.y1 == y1 && box.x2 == x2 && box.y2 == y2;
  last_aa_box.antialiased = false;
  // The anti-aliased ring already is a one-pixel outline.
  if (after_aa_fill && style.border_width < 2) return;
  XSetForeground(display, gc, style.outline_pixel);
  set_line_width(display, gc, style.border_width);
  int r = style.corner_radius;
  if (r <= 0) {
    XDrawRectangle(display, drawable, gc, x1, y1, x2 - x1, y2 - y1);
    return;
  }
  int d = 2 * r;
  XSegment sides[4] = {segment(x1 + r, y1, x2 - r, y1), segment(x2, y1 + r, x2, y2 - r),
                       segment(x1, y1 + r, x1, y2 - r), segment(x1 + r, y2, x2 - r, y2)};
  XDrawSegments(display, drawable, gc, sides, 4);
  XArc corners[4];
  corner_arcs(corners, x1, y1, x2, y2, d);
  XDrawArcs(display, drawable, gc, corners, 4);
}

void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style, int x1, int y1,
                int x2, int y2) {
  if (rounded_enabled() && style.loaded &&
      render_style_shape(display, drawable, gc, style, x1, y1, x2, y2,
                         corner_radius_for(x2 - x1, y2 - y1, font_height(style)), 1.0))
    return;
  fill_style_box(display, drawable, gc, style, x1, y1, x2, y2);
  stroke_style_box(display, drawable, gc, style, x1, y1, x2, y2);
}

void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int x1,
                      int y1, int x2, int y2) {
  if (rounded_enabled() && style.loaded &&
      render_style_shape(display, drawable, gc, style, x1, y1, x2, y2,
                         button_radius(style, x2 - x1, y2 - y1), 1.0))
    return;
  fill_style_box(display, drawable, gc, style, x1, y1, x2, y2);
  stroke_style_box(display, drawable, gc, style, x1, y1, x2, y2);
}

void fill_color_box(Display* display, Drawable drawable, GC gc, const Style& style, Rgb colour,
                    bool use_gradient, double shadow_factor, int x1, int y1, int x2, int y2,
                    bool white_means_style) {
  color_box_antialiased = false;
  int w = x2 - x1;
  int h = y2 - y1;
  if (rounded_enabled()) {
    if (white_means_style && style.loaded && colour == Rgb{255, 255, 255}) colour = style.bg;
    if (use_gradient) {
      Rgb ring = style.loaded ? style.outline : darkened(colour, 0.22);
      if (render_rounded_aa(display, drawable, gc, x1, y1, x2, y2,
                            corner_radius_for(w, h, font_height(style)), lighter(colour),
                            darker(colour), ring, shadow_factor)) {
        color_box_antialiased = true;
        return;
      }
    }
  }
  XFillRectangle(display, drawable, gc, x1, y1, w, h);
}
