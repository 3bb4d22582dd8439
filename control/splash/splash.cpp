// SPDX-License-Identifier: MIT
// frmSplash: names the control and its maker for two seconds above every other window.
#include "control/splash/splash.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include "control/icon.h"
#include "control/splash/on_top.h"
#include "control/splash/splash_text.h"
#include "control/splash/twips.h"

namespace corvane {
namespace {

const QColor kDarkBlue(0, 0, 128);  // 0x00800000, blue-green-red
const QColor kYellow(255, 255, 0);  // 0x0000FFFF
constexpr TwipsRect kFormPlace{3540, 4995, 6585, 2025};
constexpr TwipsRect kImagePlace{0, 0, 2055, 2055};
constexpr TwipsRect kLabelPlace{2280, 0, 4095, 1215};
constexpr TwipsRect kButtonPlace{3600, 1440, 1455, 495};
constexpr int kShownMs = 2000;

QPixmap buttonPicture() {
  QPixmap picture(100, 20);
  picture.fill(kYellow);
  QPainter painter(&picture);
  painter.setPen(kDarkBlue);
  painter.drawRect(0, 0, 99, 19);
  painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("OK"));
  painter.end();
  // Yellow is the picture's mask colour.
  picture.setMask(picture.createMaskFromColor(kYellow));
  return picture;
}

// The label's font. "MS Sans Serif" is not found on Linux; Liberation Sans has the metrics of
// the nearest Windows sans serif, and three of its lines fill the label's height exactly.
QFont labelFont() {
  QFont font(QStringLiteral("MS Sans Serif"), 18);
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  return font;
}

// Label1 paints its text through layOutSplashText: a plain label spaces its lines by the
// font's leading as well, which pushes the third line out of the label's fixed place.
class SplashLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    for (const SplashTextLine& line : layOutSplashText(text(), font(), width()))
      painter.drawText(line.place, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line.text);
  }
};

class FrmSplash : public QWidget {
 public:
  FrmSplash() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Corvane Control Splash Screen"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    const std::string& bmp = iconBitmap();
    image->setPixmap(QPixmap::fromImage(QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()),
                                                         static_cast<int>(bmp.size()), "BMP")));
    image->setScaledContents(true);
    image->setGeometry(twipsToScreenPixels(kImagePlace));

    auto* label = new SplashLabel(this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setText(QStringLiteral("This Program Uses this ActiveX Control from ") +
                   QStringLiteral(CORVANE_WEB_ADDRESS));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(labelFont());
    QPalette labelPal = label->palette();
    labelPal.setColor(QPalette::WindowText, kYellow);
    label->setPalette(labelPal);
    label->setGeometry(twipsToScreenPixels(kLabelPlace));

    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("Command1"));
    const QPixmap picture = buttonPicture();
    button->setIcon(picture);
    button->setIconSize(picture.size());
    button->setFocusPolicy(Qt::NoFocus);
    QPalette buttonPal = button->palette();
    buttonPal.setColor(QPalette::Button, kYellow);
    button->setPalette(buttonPal);
    button->setAutoFillBackground(true);
    button->setGeometry(twipsToScreenPixels(kButtonPlace));
    connect(button, &QPushButton::clicked, this, [this] { unload(); });

    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setParent(this);
    timer_.setInterval(kShownMs);
    connect(&timer_, &QTimer::timeout, this, [this] { unload(); });

    // Load: lifted above every window while it is being loaded.
    modOnTop::MakeTopMost(*this, kFormPlace, true);
  }

  void enableTimer() { timer_.start(); }

 private:
  void unload();

  QTimer timer_;
};

QPointer<FrmSplash>& instance() {
  static QPointer<FrmSplash> form;
  return form;
}

void FrmSplash::unload() {
  timer_.stop();
  // The next use loads a fresh form, even before this one is gone.
  instance() = nullptr;
  close();
}

}  // namespace

std::vector<SplashTextLine> layOutSplashText(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  const qreal pitch = QFontMetricsF(font).height();
  std::vector<SplashTextLine> lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, pitch * static_cast<qreal>(lines.size())));
    QRectF place = line.naturalTextRect();
    place.setHeight(pitch);
    lines.push_back({text.mid(line.textStart(), line.textLength()), place});
  }
  layout.endLayout();
  return lines;
}

void showSplash() {
  // Widgets live on the application's thread only; a control on another thread goes without.
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return;
  QPointer<FrmSplash>& form = instance();
  if (!form) {
    form = new FrmSplash();
  } else {
    form->show();
    form->raise();
  }
  form->enableTimer();
}

bool splashVisibleForTesting() {
  const QPointer<FrmSplash>& form = instance();
  return form && form->isVisible();
}

}  // namespace corvane
