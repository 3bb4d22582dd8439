// SPDX-License-Identifier: MIT
#pragma once
// The QML module Corvane: corvane::Receiver as the QML type Receiver. Declared here, beside
// the class rather than in it, so that the C++ API needs nothing of Qt QML.

#include <QtQml/qqml.h>

#include "qt/receiver.h"

namespace corvane::qml {

struct ReceiverType {
  Q_GADGET
  QML_FOREIGN(corvane::Receiver)
  QML_NAMED_ELEMENT(Receiver)
};

}  // namespace corvane::qml
