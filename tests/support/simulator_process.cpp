// SPDX-License-Identifier: MIT
#include "tests/support/simulator_process.h"

#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <stdexcept>

#include "tests/support/qt_app.h"

namespace corvane::testing {

void startSimulator(QProcess& sim, const QString& link, const QStringList& args) {
  sim.setProgram(CORVANE_SIM_PROGRAM);
  sim.setArguments(QStringList{"--pace", "fast", "--lineup", CORVANE_SIM_LINEUP, "--link", link,
                               "--stdin-exit"} +
                   args);
  // Output nobody reads would otherwise pile up in the QProcess's buffer.
  sim.setStandardOutputFile(QProcess::nullDevice());
  sim.start();
  // A failed start throws without waiting for the link. exists() follows links, so a dangling one
  // does not count, but one that resolves before the start ends the wait at once.
  if (!sim.waitForStarted() ||
      !spinUntil([&] { return QFileInfo::exists(link); }, std::chrono::seconds(30)))
    throw std::runtime_error("corvane-sim made no link");
}

}  // namespace corvane::testing
