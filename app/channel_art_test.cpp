// SPDX-License-Identifier: MIT
// The channels' pictures for the desktop's media widgets: drawn once into the cache folder.
#include "app/channel_art.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "app/radio_testing.h"

namespace corvane::radio {
namespace {

// The share of the picture's pixels that are near white: the digits drawn.
double whiteShare(const QImage& image) {
  int white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 230 && qAlpha(image.pixel(x, y)) == 255) ++white;
  return double(white) / (image.width() * image.height());
}

TEST(ChannelArt, EachChannelHasAPictureDrawnOnceIntoTheCache) {
  app();
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  struct Case {
    int channel;
    const char* genre;
  };
  const Case cases[] = {{8, "Country"}, {12, "Pop"}, {140, "Talk"}, {4, ""}, {8, "Rock"}};
  QStringList urls;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const QString url = channelArtUrl(c.channel, QString::fromUtf8(c.genre));
    ASSERT_TRUE(url.startsWith(QStringLiteral("file://"))) << url.toStdString();
    const QString path = QUrl(url).toLocalFile();
    EXPECT_TRUE(path.startsWith(cache.path())) << path.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG")) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(256, 256));
    // The number shows, white on the genre's colour.
    EXPECT_GT(whiteShare(image), 0.02);
    EXPECT_LT(whiteShare(image), 0.4);
    urls.push_back(url);
    // Asked again, the same file, not drawn again.
    const QDateTime written = QFileInfo(path).lastModified();
    EXPECT_EQ(channelArtUrl(c.channel, QString::fromUtf8(c.genre)), url);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
  }
  // A channel of another genre is another picture, at another address.
  urls.removeDuplicates();
  EXPECT_EQ(urls.size(), 5);
  EXPECT_NE(drawChannelArt(8, QStringLiteral("Country")),
            drawChannelArt(12, QStringLiteral("Country")));
  EXPECT_NE(drawChannelArt(8, QStringLiteral("Country")),
            drawChannelArt(8, QStringLiteral("Jazz")));
  // The pictures to be looked at, beside the window test's screenshots.
  const QString shots = qEnvironmentVariable("CORVANE_ART_SHOTS");
  if (!shots.isEmpty())
    for (const Case& c : cases)
      drawChannelArt(c.channel, QString::fromUtf8(c.genre))
          .save(QStringLiteral("%1/art-%2-%3.png").arg(shots).arg(c.channel).arg(c.genre));
}

}  // namespace
}  // namespace corvane::radio
