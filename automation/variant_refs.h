// SPDX-License-Identifier: MIT
#pragma once
// The arguments of a late-bound call and the parameters of an event: Variants by reference,
// as a pointer and a count. The interfaces take this view rather than std::span so that a
// C++17 host can implement and call them; it is laid out and passed as
// std::span<Variant* const> is (a pointer, then a size, in two registers), and converts to
// and from it in C++20.

#include <cstddef>
#include <vector>

#if __cplusplus >= 202002L
#include <span>
#endif

#include "automation/variant.h"

namespace corvane {

class VariantRefs {
 public:
  using value_type = Variant*;
  using iterator = Variant* const*;

  constexpr VariantRefs() noexcept = default;
  constexpr VariantRefs(Variant* const* data, std::size_t size) noexcept
      : data_(data), size_(size) {}
  template <std::size_t N>
  constexpr VariantRefs(Variant* (&refs)[N]) noexcept  // NOLINT(google-explicit-constructor)
      : data_(refs), size_(N) {}
  template <std::size_t N>
  constexpr VariantRefs(Variant* const (&refs)[N]) noexcept  // NOLINT
      : data_(refs), size_(N) {}
  VariantRefs(const std::vector<Variant*>& refs) noexcept  // NOLINT(google-explicit-constructor)
      : data_(refs.data()), size_(refs.size()) {}
#if __cplusplus >= 202002L
  constexpr VariantRefs(std::span<Variant* const> refs) noexcept  // NOLINT
      : data_(refs.data()), size_(refs.size()) {}
  constexpr operator std::span<Variant* const>() const noexcept {
    return {data_, size_};
  }
#endif

  constexpr Variant* const* data() const noexcept {
    return data_;
  }
  constexpr std::size_t size() const noexcept {
    return size_;
  }
  constexpr bool empty() const noexcept {
    return size_ == 0;
  }
  constexpr iterator begin() const noexcept {
    return data_;
  }
  constexpr iterator end() const noexcept {
    return data_ + size_;
  }
  constexpr Variant* operator[](std::size_t i) const noexcept {
    return data_[i];
  }
  constexpr Variant* front() const noexcept {
    return data_[0];
  }
  constexpr Variant* back() const noexcept {
    return data_[size_ - 1];
  }
  // The count after the first @p offset, as std::span::subspan.
  constexpr VariantRefs subspan(std::size_t offset) const noexcept {
    return {data_ + offset, size_ - offset};
  }
  constexpr VariantRefs subspan(std::size_t offset, std::size_t count) const noexcept {
    return {data_ + offset, count};
  }

 private:
  Variant* const* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace corvane
