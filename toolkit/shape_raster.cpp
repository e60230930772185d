// SPDX-License-Identifier: MIT
// Signed-distance rasterisation of rounded boxes with gradient, ring and drop shadow, the
// opaque variant for when nothing can be read back, the shape cache and the blend.
#include "toolkit/shape_raster.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "toolkit/rounding.h"
#include "toolkit/sizes.h"

namespace {

// Turns box parameters into pixels by measuring each pixel centre's signed distance to the rounded
// outline, which gives coverage, the ring tint and the shadow's alpha. rasterize_shape works row
// by row and skips the distance for interior columns, whose spans it stores so that composite_row
// can later copy them without blending. cached_shape keeps finished images in one shared map,
// keyed by the whole parameter set. Geometry is box-relative; image coordinates are larger by the
// margin. rasterize_opaque mixes over a backdrop colour instead and yields window words.
int clamp_channel(int c) { return std::clamp(c, 0, 255); }

// Clamping comes before the shifts, so an out-of-range channel cannot spill into its neighbour's
// byte.
std::uint32_t pack_argb(int a, int r, int g, int b) {
  return static_cast<std::uint32_t>(clamp_channel(a)) << 24 |
         static_cast<std::uint32_t>(clamp_channel(r)) << 16 |
         static_cast<std::uint32_t>(clamp_channel(g)) << 8 |
         static_cast<std::uint32_t>(clamp_channel(b));
}

int mix_channel(int from, int to, double f) { return round_half_away(from + (to - from) * f); }

Rgb mix(Rgb from, Rgb to, double f) {
  return Rgb{mix_channel(from.r, to.r, f), mix_channel(from.g, to.g, f),
             mix_channel(from.b, to.b, f)};
}

Rgb row_colour(const ShapeParams& p, int y) {
  // Rows in the margin lie outside the box and clamp to the end colours. With height 5, y = 1
  // gives 0.25 and y = -3 gives 0. A height below 2 would make the divisor zero or negative.
  double f = p.height < 2 ? 0.0 : std::clamp(y / double(p.height - 1), 0.0, 1.0);
  return mix(p.top, p.bottom, f);
}

// Distance from the pixel centre to the rounded box outline, negative inside.
double signed_distance(const ShapeParams& p, int x, int y) {
  double half_w = p.width / 2.0;
  double half_h = p.height / 2.0;
  // qx and qy are measured from the box shrunk by the radius. For a 10 x 10 box of radius 2, pixel
  // (0, 5) has qx = 4.5 - 3 = 1.5 and qy = -2.5, so the result is 1.5 - 2 = -0.5: half a pixel
  // inside.
  double qx = std::fabs(x + 0.5 - half_w) - (half_w - p.radius);
  double qy = std::fabs(y + 0.5 - half_h) - (half_h - p.radius);
  double ox = std::max(qx, 0.0);
  double oy = std::max(qy, 0.0);
  // The root gives the distance round a corner or straight out from a side; the min term takes
  // over only where both q values are negative.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - p.radius;
}

double shadow_alpha(const ShapeParams& p, int x, int y) {
  if (!(p.shadow_strength > 0)) return 0.0;
  double blur = p.shadow_blur > 0 ? p.shadow_blur : 1;
  // Sampling at y - shadow_offset moves the shadow down for a positive offset. The fade is centred
  // on the outline: with blur 8, s is 1 at distance -4, 0.5 at 0 and 0 at 4.
  double s = 0.5 - signed_distance(p, x, y - p.shadow_offset) / blur;
  double smooth = s <= 0 ? 0.0 : s >= 1 ? 1.0 : s * s * (3 - 2 * s);
  return p.shadow_strength * smooth;
}

// The row colour pulled toward the ring colour over the outermost ring_width pixels.
Rgb ringed_colour(const ShapeParams& p, Rgb row, double sd) {
  int b = p.ring_width;
  // Returning for b <= 0 also keeps the division below from meeting a zero width.
  if (b <= 0 || !(sd > -b)) return row;
  // The ring colour is full at the outline and fades inward: with width 2, distance -0.5 gives
  // 0.75 and -1.5 gives 0.25.
  return mix(row, p.ring, std::clamp((sd + b) / b, 0.0, 1.0));
}

std::uint32_t general_pixel(const ShapeParams& p, Rgb row, int x, int y) {
  double sd = signed_distance(p, x, y);
  // A centre exactly on the outline counts as half covered. The value is capped at 1 but may go
  // negative, which the test for cov <= 0 catches.
  double cov = std::min(0.5 - sd, 1.0);
  // Full coverage hides the shadow: the combined alpha is exactly 1 whatever it is.
  double a_s = cov < 1 ? shadow_alpha(p, x, y) : 0.0;
  if (cov <= 0) return a_s > 0 ? pack_argb(round_half_away(255 * a_s), 0, 0, 0) : 0;
  Rgb c = ringed_colour(p, row, sd);
  // The box lies over a black shadow, so the shadow adds alpha but no colour. Dividing by a, which
  // is above zero here, gives straight alpha: cov 0.5 over shadow 0.4 makes a = 0.7, and a channel
  // of 200 becomes about 143.
  double a = cov + a_s * (1 - cov);
  return pack_argb(round_half_away(255 * a), round_half_away(c.r * cov / a),
                   round_half_away(c.g * cov / a), round_half_away(c.b * cov / a));
}

std::uint32_t opaque_pixel(const ShapeParams& p, Rgb row, int x, int y) {
  double sd = signed_distance(p, x, y);
  double cov = std::min(0.5 - sd, 1.0);
  double a_s = cov < 1 ? shadow_alpha(p, x, y) : 0.0;
  // The shadow darkens the backdrop first and the box is mixed over that, the same layering as in
  // general_pixel.
  Rgb bg = mix(p.backdrop, Rgb{0, 0, 0}, a_s);
  if (cov <= 0) return pack_argb(0, bg.r, bg.g, bg.b);
  Rgb c = mix(bg, ringed_colour(p, row, sd), cov);
  return pack_argb(0, c.r, c.g, c.b);
}

// Columns [first, last] of row y that the interior shortcut covers; first > last when none.
void interior_span(const ShapeParams& p, int y, int& first, int& last) {
  // Pixels in the span are at least ring_width + 1.5 inside the outline, so the full rule would
  // also give them coverage 1 and no ring tint. Width 20, radius 4 and ring 1 give columns 5 to
  // 14. Widening the span would break that agreement.
  int inset = std::max(p.radius, p.ring_width);
  first = inset + 1;
  last = p.width - inset - 2;
  if (!(p.ring_width < y && y < p.height - p.ring_width - 1)) last = first - 1;
}

Rect find_ink(const ShapeImage& image) {
  // Starts inverted, so the first visible pixel sets all four edges; right and bottom are
  // exclusive.
  Rect ink{image.width, image.height, 0, 0};
  for (int j = 0; j < image.height; ++j) {
    const std::uint32_t* row = image.argb.data() + pixel_index(0, j, image.width);
    for (int i = 0; i < image.width; ++i) {
      if ((row[i] >> 24) == 0) continue;
      ink.left = std::min(ink.left, i);
      ink.right = std::max(ink.right, i + 1);
      ink.top = std::min(ink.top, j);
      ink.bottom = std::max(ink.bottom, j + 1);
    }
  }
  if (ink.right <= ink.left) ink = Rect{};
  return ink;
}

// The rows the interior shortcut covers all share one span, so together they form a rectangle.
Rect find_core(const ShapeParams& p, int margin) {
  int first = 0;
  int last = 0;
  // Row ring_width + 1 is the first that can have a span; in a box too low for one, the span comes
  // back empty.
  interior_span(p, p.ring_width + 1, first, last);
  int top = p.ring_width + 1;
  int bottom = p.height - p.ring_width - 1;
  if (first > last || top >= bottom) return Rect{};
  return Rect{first + margin, top + margin, last + 1 + margin, bottom + margin};
}

void hash_mix(std::size_t& seed, std::size_t v) {
  // Shifting the seed in makes the order of the values count, so swapped width and height normally
  // hash apart.
  seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

using ShapeCache = std::unordered_map<ShapeParams, ShapeImage, ShapeParamsHash>;

ShapeCache& shape_cache() {
  static ShapeCache cache;
  return cache;
}

}  // namespace

// This is the cache's key test: a field left out here would let cached_shape return an image drawn
// for other parameters. A new field belongs here and in the hash.
bool operator==(const ShapeParams& a, const ShapeParams& b) {
  return a.width == b.width && a.height == b.height && a.radius == b.radius &&
         a.ring_width == b.ring_width && a.shadow_offset == b.shadow_offset &&
         a.shadow_blur == b.shadow_blur && a.shadow_strength == b.shadow_strength &&
         a.top == b.top && a.bottom == b.bottom && a.ring == b.ring && a.backdrop == b.backdrop;
}

std::size_t ShapeParamsHash::operator()(const ShapeParams& p) const {
  std::size_t seed = 0;
  for (int v : {p.width, p.height, p.radius, p.ring_width, p.shadow_offset, p.shadow_blur,
                p.top.r, p.top.g, p.top.b, p.bottom.r, p.bottom.g, p.bottom.b, p.ring.r,
                p.ring.g, p.ring.b, p.backdrop.r, p.backdrop.g, p.backdrop.b})
    hash_mix(seed, std::hash<int>{}(v));
  // 0.0 and -0.0 compare equal, so they must hash alike.
  double strength = p.shadow_strength == 0 ? 0.0 : p.shadow_strength;
  hash_mix(seed, std::hash<double>{}(strength));
  return seed;
}

int shape_margin(const ShapeParams& params) {
  if (!(params.shadow_strength > 0)) return 2;
  // The same margin goes on all four sides, whichever way the shadow falls: offset 3 and blur 8
  // give 13.
  return std::abs(params.shadow_offset) + params.shadow_blur + 2;
}

std::uint32_t shape_pixel(const ShapeParams& params, int x, int y) {
  return general_pixel(params, row_colour(params, y), x, y);
}

bool in_shape_interior(const ShapeParams& params, int x, int y) {
  int first = 0;
  int last = 0;
  interior_span(params, y, first, last);
  return first <= x && x <= last;
}

ShapeImage rasterize_shape(const ShapeParams& params) {
  ShapeImage image;
  image.params = params;
  image.margin = shape_margin(params);
  image.width = params.width + 2 * image.margin;
  image.height = params.height + 2 * image.margin;
  image.argb.resize(pixel_count(image.width, image.height));
  // Rows without interior keep the span {0, 0}, which composite_row clamps to an empty run.
  image.solid.resize(to_size(image.height));
  for (int j = 0; j < image.height; ++j) {
    int y = j - image.margin;
    Rgb row = row_colour(params, y);
    std::uint32_t solid = pack_argb(255, row.r, row.g, row.b);
    int first = 0;
    int last = 0;
    interior_span(params, y, first, last);
    if (first <= last)
      image.solid[to_size(j)] = SolidSpan{first + image.margin, last + 1 + image.margin};
    std::uint32_t* out = image.argb.data() + pixel_index(0, j, image.width);
    for (int i = 0; i < image.width; ++i) {
      int x = i - image.margin;
      out[i] = first <= x && x <= last ? solid : general_pixel(params, row, x, y);
    }
  }
  // Ink is scanned from the finished pixels, so this must follow the loop; the core needs only the
  // parameters.
  image.ink = find_ink(image);
  image.core = find_core(params, image.margin);
  return image;
}

std::vector<std::uint32_t> rasterize_opaque(const ShapeParams& params) {
  int margin = shape_margin(params);
  int width = params.width + 2 * margin;
  int height = params.height + 2 * margin;
  std::vector<std::uint32_t> pixels(pixel_count(width, height));
  for (int j = 0; j < height; ++j) {
    Rgb row = row_colour(params, j - margin);
    for (int i = 0; i < width; ++i)
      pixels[pixel_index(i, j, width)] = opaque_pixel(params, row, i - margin, j - margin);
  }
  return pixels;
}

const ShapeImage& cached_shape(const ShapeParams& params) {
  ShapeCache& cache = shape_cache();
  auto found = cache.find(params);
  if (found != cache.end()) return found->second;
  // The test precedes the insertion, so the map can reach 1025 entries. Clearing destroys the
  // images that earlier references point to; an insertion alone does not.
  if (cache.size() > 1024) cache.clear();
  return cache.emplace(params, rasterize_shape(params)).first->second;
}

std::size_t shape_cache_size() { return shape_cache().size(); }

void clear_shape_cache() { shape_cache().clear(); }

// x / 255 for x in 0..65025, in each 16-bit lane of a word at once.
static std::uint32_t divide_lanes_by_255(std::uint32_t lanes) {
  // Computes (x + 1 + (x >> 8)) >> 8 per lane, rounding down: 254 gives 0, 255 gives 1 and 65025
  // gives 255. The sum peaks at 65280, so no carry reaches the next lane, and the inner mask
  // removes bits shifted down from the upper one.
  return ((lanes + 0x00010001u + ((lanes >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

std::uint32_t blend_pixel(std::uint32_t shape_argb, std::uint32_t window_rgb) {
  std::uint32_t a = shape_argb >> 24;
  if (a == 0) return window_rgb;
  if (a == 255) return shape_argb & 0xffffffu;
  std::uint32_t inv = 255 - a;
  // Red and blue share one word, green has its own; no lane exceeds 255 x 255.
  std::uint32_t rb = (shape_argb & 0xff00ffu) * a + (window_rgb & 0xff00ffu) * inv;
  // With a = 128, green 200 over 100 is 25600 + 12700 = 38300, which divides to 150.
  std::uint32_t g = ((shape_argb >> 8) & 255u) * a + ((window_rgb >> 8) & 255u) * inv;
  return divide_lanes_by_255(rb) | divide_lanes_by_255(g) << 8;
}

void composite_span(const std::uint32_t* shape, std::uint32_t* window, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t s = shape[i];
    std::uint32_t a = s >> 24;
    if (a == 0) continue;
    window[i] = a == 255 ? s & 0xffffffu : blend_pixel(s, window[i] & 0xffffffu);
  }
}

void composite_row(const ShapeImage& image, int row, int column, int count,
                   std::uint32_t* window) {
  // Row and column are not checked: the run must lie inside the image. window[0] corresponds to
  // image column `column`.
  const std::uint32_t* shape = image.argb.data() + pixel_index(0, row, image.width);
  int end = column + count;
  // Splits the run into blended, copied and blended parts. For a solid span {7, 17}, column 0 and
  // count 8 blend seven pixels and copy one; column 10 and count 4 copy all four.
  int first = std::clamp(image.solid[to_size(row)].first, column, end);
  int last = std::clamp(image.solid[to_size(row)].last, first, end);
  composite_span(shape + column, window, first - column);
  for (int i = first; i < last; ++i) window[i - column] = shape[i] & 0xffffffu;
  composite_span(shape + last, window + (last - column), end - last);
}
