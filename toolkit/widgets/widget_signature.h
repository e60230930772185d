// SPDX-License-Identifier: MIT
// A widget's drawing state as bytes: two equal signatures draw the same pixels, so a redraw pass
// can tell which widgets changed since the frame before. Each widget kind writes its own beside
// its drawing code, from the pieces here: every field its draw reads goes in; callbacks and
// what only the input handlers read stay out.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

// What writing a signature over the one before found.
struct SignatureChange {
  bool changed = false;
  // Every difference lies after the writer's tail mark: the kind knows that part of its drawing
  // reaches less far (a list's rows, below its header).
  bool tail_only = false;
  // Every difference lies after the writer's body mark: what the widget draws of its own box
  // (its face, outline and shadow) stays as it was.
  bool body_only = false;
};

// Gathers the pieces in a buffer and settles it against the recorded bytes at their place,
// writing only from the first difference on: an unchanged widget costs reads, no copy, and a
// piece costs a copy into the buffer, not a comparison of its own.
struct SignatureWriter {
  explicit SignatureWriter(std::string& r) : recorded(r) {}
  std::string& recorded;
  std::size_t position = 0;  // bytes of `recorded` settled so far
  bool changed = false;
  std::size_t first_difference = 0;
  std::size_t body_mark = std::string::npos;
  std::size_t tail_mark = std::string::npos;
  std::size_t pending = 0;
  char buffer[2048];
};

inline void settle(SignatureWriter& out, const char* data, std::size_t size) {
  if (!out.changed) {
    if (out.position + size <= out.recorded.size() &&
        std::memcmp(out.recorded.data() + out.position, data, size) == 0) {
      out.position += size;
      return;
    }
    out.changed = true;
    out.first_difference = out.position;
    out.recorded.resize(out.position);
  }
  out.recorded.append(data, size);
  out.position += size;
}

inline void settle_pending(SignatureWriter& out) {
  settle(out, out.buffer, out.pending);
  out.pending = 0;
}

inline void put_bytes(SignatureWriter& out, const void* data, std::size_t size) {
  if (size == 0) return;  // an empty vector's data() may be null, which memcpy must not see
  if (size > sizeof out.buffer - out.pending) {
    settle_pending(out);
    if (size > sizeof out.buffer) {
      settle(out, static_cast<const char*>(data), size);
      return;
    }
  }
  std::memcpy(out.buffer + out.pending, data, size);
  out.pending += size;
}

// What follows may change alone; see SignatureChange::tail_only. The bytes before are settled
// first, so that a difference among them is found there and not only in the piece after.
inline void mark_tail(SignatureWriter& out) {
  settle_pending(out);
  out.tail_mark = out.position;
}

// What follows, the tail included, may change without the widget's box; see
// SignatureChange::body_only. Comes before the tail mark where there is one.
inline void mark_body(SignatureWriter& out) {
  settle_pending(out);
  out.body_mark = out.position;
}

// Ends the signature; `recorded` then holds it.
inline SignatureChange finish(SignatureWriter& out) {
  settle_pending(out);
  if (!out.changed && out.position != out.recorded.size()) {
    out.changed = true;
    out.first_difference = out.position;
    out.recorded.resize(out.position);
  }
  return SignatureChange{out.changed, out.changed && out.first_difference >= out.tail_mark,
                         out.changed && out.first_difference >= out.body_mark};
}

template <typename T>
void put(SignatureWriter& out, const T& value) {
  static_assert(std::is_arithmetic<T>::value || std::is_pointer<T>::value, "plain values only");
  put_bytes(out, &value, sizeof value);
}

inline void put(SignatureWriter& out, const std::string& text) {
  put(out, text.size());
  put_bytes(out, text.data(), text.size());
}

inline void put(SignatureWriter& out, const Rgb& c) {
  put(out, c.r);
  put(out, c.g);
  put(out, c.b);
}

template <typename T>
void put(SignatureWriter& out, const std::vector<T>& items) {
  put(out, items.size());
  if constexpr (std::is_arithmetic<T>::value) {
    put_bytes(out, items.data(), items.size() * sizeof(T));
  } else {
    for (const T& item : items) put(out, item);
  }
}

// The shared fields a draw reads, and the style the context resolves for them.
void put_base(SignatureWriter& out, const WidgetBase& w);
