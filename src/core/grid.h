// Grids of pixel values: one contiguous buffer, rows of equal length,
// indexed [row][column] like the detector (row 0 at the top, column 0 left).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace densora {

template <typename T>
class Grid {
 public:
  Grid() = default;
  // Every value set to `fill`.
  Grid(int64_t rows, int64_t cols, T fill = T()) {
    ResizeUninitialized(rows, cols);
    std::fill(data(), data() + size(), fill);
  }
  Grid(const Grid& other) { *this = other; }
  Grid& operator=(const Grid& other) {
    if (this != &other) {
      ResizeUninitialized(other.rows_, other.cols_);
      std::copy(other.data(), other.data() + other.size(), data());
    }
    return *this;
  }
  Grid(Grid&& other) noexcept { *this = std::move(other); }
  Grid& operator=(Grid&& other) noexcept {
    rows_ = std::exchange(other.rows_, 0);
    cols_ = std::exchange(other.cols_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    data_ = std::move(other.data_);
    return *this;
  }

  // A grid whose values are left for the caller to write: a grid that is
  // filled from a file or a calculation right away costs no extra pass.
  static Grid Uninitialized(int64_t rows, int64_t cols) {
    Grid g;
    g.ResizeUninitialized(rows, cols);
    return g;
  }

  // Changes the shape, keeping the buffer when it is large enough: a batch
  // reuses one buffer for all its images instead of asking the system for
  // fresh memory (and paying its page faults) for every one.
  void ResizeUninitialized(int64_t rows, int64_t cols) {
    const size_t n = static_cast<size_t>(rows * cols);
    if (n > capacity_) {
      data_.reset();
      capacity_ = 0;
      data_.reset(new T[n]);  // default-initialised: no zeroing pass
      capacity_ = n;
    }
    rows_ = rows;
    cols_ = cols;
  }

  int64_t rows() const { return rows_; }
  int64_t cols() const { return cols_; }
  bool empty() const { return rows_ == 0; }

  T* operator[](int64_t row) { return data() + row * cols_; }
  const T* operator[](int64_t row) const { return data() + row * cols_; }
  std::span<T> row(int64_t r) { return {(*this)[r], static_cast<size_t>(cols_)}; }
  std::span<const T> row(int64_t r) const { return {(*this)[r], static_cast<size_t>(cols_)}; }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return static_cast<size_t>(rows_ * cols_); }

  bool operator==(const Grid& other) const {
    return rows_ == other.rows_ && cols_ == other.cols_ &&
           std::equal(data(), data() + size(), other.data());
  }

 private:
  int64_t rows_ = 0;
  int64_t cols_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<T[]> data_;
};

using Uint16Grid = Grid<uint16_t>;
using Float64Grid = Grid<double>;

}  // namespace densora
