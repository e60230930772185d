// SPDX-License-Identifier: MIT
// A list of doubles that only grows or is emptied, kept in fixed blocks mapped from the system
// one at a time: appending never moves what is stored, nothing is reserved ahead beyond the
// block being filled, and clearing unmaps every block, so the memory goes back at once.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

class ChunkedValues {
 public:
  // 64 kB a block: a power of two, so a position splits into block and slot by shifting.
  static constexpr std::size_t block_values = 8192;

  class const_iterator;

  ChunkedValues() = default;
  ChunkedValues(std::initializer_list<double> values);
  ChunkedValues(const ChunkedValues& other);
  ChunkedValues(ChunkedValues&& other) noexcept;
  ChunkedValues& operator=(const ChunkedValues& other);
  ChunkedValues& operator=(ChunkedValues&& other) noexcept;
  ChunkedValues& operator=(std::initializer_list<double> values);
  ~ChunkedValues();

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Defined for position < size().
  double operator[](std::size_t position) const {
    return blocks_[position / block_values][position % block_values];
  }
  double front() const { return (*this)[0]; }
  double back() const { return (*this)[count_ - 1]; }
  // Hands `run` the values first .. last - 1 (last <= size()) as the stretches of them that
  // lie together in one block, each as a pointer to its first value and its length, in order:
  // a loop over a few of them then reads memory in a row.
  template <typename Run>
  void for_each_run(std::size_t first, std::size_t last, Run run) const {
    while (first < last) {
      const std::size_t slot = first % block_values;
      const std::size_t length =
          last - first < block_values - slot ? last - first : block_values - slot;
      run(blocks_[first / block_values] + slot, length);
      first += length;
    }
  }
  // Throws std::bad_alloc when the system has no block to give, as std::vector does.
  void push_back(double value);
  void clear();
  // The blocks mapped now; 0 after clear().
  std::size_t block_count() const { return blocks_.size(); }

  const_iterator begin() const;
  const_iterator end() const;

 private:
  void add_block();

  std::vector<double*> blocks_;
  std::size_t count_ = 0;
};

// Reads a ChunkedValues by position; random access, so standard algorithms and range
// constructors see a size up front.
class ChunkedValues::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = double;
  using difference_type = std::ptrdiff_t;
  using pointer = const double*;
  using reference = double;

  const_iterator() = default;
  const_iterator(const ChunkedValues* values, std::size_t position)
      : values_(values), position_(position) {}

  double operator*() const { return (*values_)[position_]; }
  double operator[](difference_type n) const { return *(*this + n); }
  const_iterator& operator++() { return *this += 1; }
  const_iterator operator++(int) {
    const_iterator before = *this;
    *this += 1;
    return before;
  }
  const_iterator& operator--() { return *this -= 1; }
  const_iterator operator--(int) {
    const_iterator before = *this;
    *this -= 1;
    return before;
  }
  const_iterator& operator+=(difference_type n) {
    position_ = static_cast<std::size_t>(static_cast<difference_type>(position_) + n);
    return *this;
  }
  const_iterator& operator-=(difference_type n) { return *this += -n; }
  friend const_iterator operator+(const_iterator at, difference_type n) { return at += n; }
  friend const_iterator operator+(difference_type n, const_iterator at) { return at += n; }
  friend const_iterator operator-(const_iterator at, difference_type n) { return at -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
    return static_cast<difference_type>(a.position_) - static_cast<difference_type>(b.position_);
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) {
    return a.position_ == b.position_;
  }
  friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }
  friend bool operator<(const const_iterator& a, const const_iterator& b) {
    return a.position_ < b.position_;
  }
  friend bool operator>(const const_iterator& a, const const_iterator& b) { return b < a; }
  friend bool operator<=(const const_iterator& a, const const_iterator& b) { return !(b < a); }
  friend bool operator>=(const const_iterator& a, const const_iterator& b) { return !(a < b); }

 private:
  const ChunkedValues* values_ = nullptr;
  std::size_t position_ = 0;
};

inline ChunkedValues::const_iterator ChunkedValues::begin() const { return {this, 0}; }
inline ChunkedValues::const_iterator ChunkedValues::end() const { return {this, count_}; }
