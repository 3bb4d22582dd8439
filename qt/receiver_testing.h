// SPDX-License-Identifier: MIT
#pragma once
// What the Qt layer's tests share: the real simulator on a link of its own, a silent
// pseudo-terminal for a receiver that never answers, and waiting on futures and conditions
// while the event loop runs.

#include <gtest/gtest.h>

#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "qt/future_testing.h"
#include "qt/receiver.h"

namespace corvane::qt::testing {

using namespace std::chrono_literals;

// corvane-sim on a link in a folder of its own; ends with the object.
class Simulator {
 public:
  explicit Simulator(QStringList extra = {}, QString link = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const QString& link() const { return link_; }
  // Ends the simulator: the device goes away under whoever has it open.
  void unplug();

 private:
  QTemporaryDir dir_;
  QString link_;
  QProcess process_;
};

// The first whole frame (5A A5, length, payload, ED ED) at the start of `bytes`, taken out of
// it; empty while none is whole. Bytes before a frame's start are dropped.
QByteArray takeFrame(QByteArray& bytes);

// A simulator that a test talks to itself, frame by frame: its replies can be held back and
// given to a Receiver on a SilentPty whenever the test wants, late or never.
class SimulatorLine {
 public:
  explicit SimulatorLine(const QString& device);
  ~SimulatorLine();
  SimulatorLine(const SimulatorLine&) = delete;
  SimulatorLine& operator=(const SimulatorLine&) = delete;

  // Writes a command frame and returns the simulator's reply to it (other frames it sends,
  // such as label updates, are passed over); empty when none came within the timeout.
  QByteArray ask(const QByteArray& command, std::chrono::milliseconds timeout = 30s);

 private:
  int fd_ = -1;
  QByteArray unread_;
};

// A pseudo-terminal nobody answers on: what the Receiver writes can be read back, and bytes
// can be sent to it.
class SilentPty {
 public:
  SilentPty();
  ~SilentPty();
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;

  const QString& path() const { return path_; }
  // Runs the event loop until `count` bytes came from the Receiver, or the timeout passed.
  QByteArray read(int count, std::chrono::milliseconds timeout = 30s);
  // Writes every byte towards the Receiver.
  void write(const QByteArray& bytes);
  // The next whole frame the Receiver wrote, or nothing when none came within the timeout.
  QByteArray readFrame(std::chrono::milliseconds timeout = 30s);

 private:
  QByteArray unread_;
  int master_ = -1;
  int slave_ = -1;
  QString path_;
};

}  // namespace corvane::qt::testing
