// Grids of pixel values: one contiguous buffer, rows of equal length,
// indexed [row][column] like the detector (row 0 at the top, column 0 left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace densora {

template <typename T>
class Grid {
 public:
  Grid() = default;
  Grid(int64_t rows, int64_t cols, T fill = T())
      : rows_(rows), cols_(cols), data_(static_cast<size_t>(rows * cols), fill) {}

  int64_t rows() const { return rows_; }
  int64_t cols() const { return cols_; }
  bool empty() const { return rows_ == 0; }

  T* operator[](int64_t row) { return data_.data() + row * cols_; }
  const T* operator[](int64_t row) const { return data_.data() + row * cols_; }
  std::span<T> row(int64_t r) { return {(*this)[r], static_cast<size_t>(cols_)}; }
  std::span<const T> row(int64_t r) const { return {(*this)[r], static_cast<size_t>(cols_)}; }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }

  bool operator==(const Grid&) const = default;

 private:
  int64_t rows_ = 0;
  int64_t cols_ = 0;
  std::vector<T> data_;
};

using Uint16Grid = Grid<uint16_t>;
using Float64Grid = Grid<double>;

}  // namespace densora
