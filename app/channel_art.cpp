// SPDX-License-Identifier: MIT
#include "app/channel_art.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace corvane::radio {

namespace {
// Drawn anew, under new names, when the drawing changes.
constexpr int kArtVersion = 1;

// One colour per genre, the same in every run: a hue from the genre's name, kept dark enough
// for white digits to read on it.
QColor genreColour(const QString& genre) {
  // A blank genre gets one fixed colour and nothing is hashed.
  if (genre.trimmed().isEmpty()) return QColor(0x4a, 0x55, 0x68);
  // Trimming and lower case come before the hash, so "Rock" and " rock " get one colour.
  // fileName() folds the genre the same way, and the two must stay in step, as one cached file
  // serves both spellings.
  const QByteArray digest =
      QCryptographicHash::hash(genre.trimmed().toLower().toUtf8(), QCryptographicHash::Sha1);
  // The casts matter where char is signed: a negative byte could give a negative hue. Bytes 0x01
  // and 0x90 make 400, and 400 % 360 is hue 40.
  const int hue =
      (static_cast<unsigned char>(digest[0]) << 8 | static_cast<unsigned char>(digest[1])) % 360;
  return QColor::fromHsl(hue, 150, 85);
}

// The genre goes into the name as the first 8 hex digits of its hash, so a slash or another odd
// character in it does not reach the path.
QString fileName(int channel, const QString& genre) {
  const QByteArray key =
      QCryptographicHash::hash(genre.trimmed().toLower().toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(8);
  return QStringLiteral("channel-%1-%2-v%3.png")
      .arg(channel)
      .arg(QString::fromLatin1(key))
      .arg(kArtVersion);
}
}  // namespace

QImage drawChannelArt(int channel, const QString& genre, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor colour = genreColour(genre);
  QLinearGradient fill(0, 0, 0, side);
  fill.setColorAt(0, colour.lighter(130));
  fill.setColorAt(1, colour);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
  p.fillPath(square, fill);

  p.setPen(Qt::white);
  QFont number;
  number.setBold(true);
  // Three digits get a smaller share of the side so that they fit its width: at side 256, channel
  // 8 is drawn 256 * 46 / 100 = 117 pixels high and channel 140 is drawn 92.
  number.setPixelSize(side * (channel >= 100 ? 36 : 46) / 100);
  p.setFont(number);
  const QRectF digits(0, side * 0.12, side, side * 0.56);
  p.drawText(digits, Qt::AlignCenter, QString::number(channel));
  if (!genre.trimmed().isEmpty()) {
    QFont label;
    label.setPixelSize(side / 9);
    p.setFont(label);
    const QRectF below(side * 0.06, side * 0.68, side * 0.88, side * 0.2);
    p.drawText(below, Qt::AlignCenter,
               p.fontMetrics().elidedText(genre.trimmed(), Qt::ElideRight, int(below.width())));
  }
  return image;
}

QString channelArtUrl(int channel, const QString& genre) {
  if (channel < 0) return {};
  // Asked for on every change of what plays: the file is looked for once per channel and genre.
  static QHash<QString, QString> known;
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/art");
  const QString path = folder + QLatin1Char('/') + fileName(channel, genre);
  // An address is remembered once its file is there, so after a failed write the next call tries
  // the disk again. The key holds the folder too, so a changed cache location is looked up afresh.
  if (const auto found = known.constFind(path); found != known.cend()) return *found;
  if (!QFileInfo::exists(path)) {
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and moves it into place on commit(), so a widget does
    // not read half a picture; the early return below drops the temporary.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !drawChannelArt(channel, genre).save(&file, "PNG") ||
        !file.commit())
      return {};
  }
  const QString url = QUrl::fromLocalFile(path).toString();
  known.insert(path, url);
  return url;
}

}  // namespace corvane::radio
