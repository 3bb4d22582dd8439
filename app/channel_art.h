// SPDX-License-Identifier: MIT
#pragma once
// A picture for each channel, for the desktop's media widgets (MPRIS's mpris:artUrl), which
// show an empty square for a radio without one: the channel's number drawn on a colour of
// its genre. Drawn once and kept as PNG files in the user's cache folder; a channel whose
// genre changes gets a new file, so that widgets that keep pictures by address see it.

#include <QImage>
#include <QString>

namespace corvane::radio {

// The picture itself, side pixels square.
QImage drawChannelArt(int channel, const QString& genre, int side = 256);
// A file:// address of the channel's picture, drawn into the cache when not there yet; empty
// when it cannot be written.
QString channelArtUrl(int channel, const QString& genre);

}  // namespace corvane::radio
