// SPDX-License-Identifier: MIT
// The blocks of ChunkedValues: each one an anonymous mapping of its own, so that freeing the
// list returns its pages to the system whatever else the allocator holds around them.
#include "pressure/chunked_values.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t block_bytes = ChunkedValues::block_values * sizeof(double);

// Untouched pages of a mapping are not resident: a block costs only as far as it is filled.
double* map_block() {
  void* block =
      mmap(nullptr, block_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<double*>(block);
}

void unmap_block(double* block) { munmap(block, block_bytes); }

}  // namespace

// Delegating, so that a copy the system cannot give blocks for unmaps what it had mapped.
ChunkedValues::ChunkedValues(std::initializer_list<double> values) : ChunkedValues() {
  for (double value : values) push_back(value);
}

ChunkedValues::ChunkedValues(const ChunkedValues& other) : ChunkedValues() {
  for (std::size_t b = 0; b < other.blocks_.size(); ++b) {
    add_block();
    const std::size_t filled = std::min(block_values, other.count_ - b * block_values);
    std::memcpy(blocks_.back(), other.blocks_[b], filled * sizeof(double));
    count_ += filled;
  }
}

ChunkedValues::ChunkedValues(ChunkedValues&& other) noexcept
    : blocks_(std::move(other.blocks_)), count_(other.count_) {
  other.blocks_.clear();
  other.count_ = 0;
}

ChunkedValues& ChunkedValues::operator=(const ChunkedValues& other) {
  if (this != &other) *this = ChunkedValues(other);
  return *this;
}

ChunkedValues& ChunkedValues::operator=(ChunkedValues&& other) noexcept {
  if (this == &other) return *this;
  clear();
  std::swap(blocks_, other.blocks_);
  std::swap(count_, other.count_);
  return *this;
}

ChunkedValues& ChunkedValues::operator=(std::initializer_list<double> values) {
  clear();
  for (double value : values) push_back(value);
  return *this;
}

ChunkedValues::~ChunkedValues() { clear(); }

void ChunkedValues::add_block() {
  blocks_.push_back(nullptr);  // first, so that a mapped block is never left without its place
  blocks_.back() = map_block();
  if (blocks_.back()) return;
  blocks_.pop_back();
  throw std::bad_alloc();
}

void ChunkedValues::push_back(double value) {
  if (count_ == blocks_.size() * block_values) add_block();
  blocks_[count_ / block_values][count_ % block_values] = value;
  ++count_;
}

void ChunkedValues::clear() {
  for (double* block : blocks_) unmap_block(block);
  std::vector<double*>().swap(blocks_);  // the block list's own storage goes as well
  count_ = 0;
}
