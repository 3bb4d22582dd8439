// SPDX-License-Identifier: MIT
#pragma once
// Waiting, in a test, for a condition or for a Receiver's future while the event loop runs.

#include <gtest/gtest.h>

#include <QFuture>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

#include "qt/receiver.h"

namespace corvane::qt::testing {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or the timeout passes.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

// The value of a future once it has finished, or a test failure.
template <typename T>
T resultOf(QFuture<T> future, std::chrono::milliseconds timeout = 30s) {
  if (!waitFor([&] { return future.isFinished(); }, timeout)) {
    ADD_FAILURE() << "the future did not finish";
    return T{};
  }
  try {
    if constexpr (std::is_void_v<T>)
      future.waitForFinished();
    else
      return future.result();
  } catch (const Error& e) {
    ADD_FAILURE() << "the future failed: " << e.toString().toStdString();
  }
  if constexpr (!std::is_void_v<T>) return T{};
}

// The error a future failed with, or nothing when it succeeded.
template <typename T>
std::optional<Error> failureOf(QFuture<T> future, std::chrono::milliseconds timeout = 30s) {
  if (!waitFor([&] { return future.isFinished(); }, timeout)) {
    ADD_FAILURE() << "the future did not finish";
    return std::nullopt;
  }
  try {
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) (void)future.result();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace corvane::qt::testing
