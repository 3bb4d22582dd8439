// SPDX-License-Identifier: MIT
#pragma once
// A preset: the channel number always shows, and as much of the name as the button's own
// width and font leave room for, cut in the middle where the ends tell names apart. The
// text is laid out again on every resize and font change, so scaled screens and small
// windows never show a blank or a number cut short.

#include <QPushButton>

namespace corvane::radio {

class PresetButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PresetButton(QWidget* parent = nullptr);

  // An empty preset shows "Empty"; a set one its channel and name (the name may be empty).
  void setEmpty();
  void setChannel(int channel, const QString& name);
  bool isSet() const { return channel_ >= 0; }
  // What the button would say with all the room it wants.
  QString fullText() const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layOut();
  int room() const;

  int channel_ = -1;
  QString name_;
};

}  // namespace corvane::radio
