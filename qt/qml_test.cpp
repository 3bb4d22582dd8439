// SPDX-License-Identifier: MIT
// The QML type Receiver, bound to from a QML file on the offscreen platform.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "qt/receiver.h"
#include "qt/receiver_testing.h"

namespace corvane::qt::testing {
namespace {

TEST(QmlReceiver, AQmlFileBindsToTheReceiversProperties) {
  Simulator sim;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(CORVANE_QML_IMPORT_DIR));
  QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(CORVANE_QML_TEST_FILE)));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> radio(
      component.createWithInitialProperties({{QStringLiteral("device"), sim.link()}}));
  ASSERT_TRUE(radio) << component.errorString().toStdString();
  ASSERT_NE(qobject_cast<corvane::Receiver*>(radio.get()), nullptr);

  ASSERT_TRUE(waitFor([&] { return radio->property("isOpen").toBool(); }));
  ASSERT_TRUE(waitFor([&] {
    return radio->property("shown").toString().startsWith("Backroad Country | ") &&
           !radio->property("shown").toString().endsWith(" - ");
  })) << radio->property("shown").toString().toStdString();
  EXPECT_EQ(radio->property("tuneStatus").toInt(), TuneReply::Changed);
  EXPECT_EQ(radio->property("tunedChannel").toInt(), 8);
  EXPECT_EQ(radio->property("errors").toInt(), 0);
}

}  // namespace
}  // namespace corvane::qt::testing
