// SPDX-License-Identifier: MIT
#pragma once
// The real receiver simulator as a child of a test, for the tests that drive programs against it.

#include <QStringList>

class QProcess;
class QString;

namespace corvane::testing {

// Starts corvane-sim in `sim` on a link of its own at `link`, fast, on the tests' line-up,
// ending when its standard input closes; waits until the link is there (30 s) and throws
// std::runtime_error if it never comes.
void startSimulator(QProcess& sim, const QString& link, const QStringList& args = {});

}  // namespace corvane::testing
