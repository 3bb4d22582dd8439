// SPDX-License-Identifier: MIT
// Tunes a channel and prints what plays: the QML form of corvane-tune.
import QtQml
import Corvane

Receiver {
    property int tuneTo: 8
    onTitleChanged: console.log(artist + " - " + title)
    onErrorOccurred: (error) => console.error("error", error.number, error.description)
    Component.onCompleted: { open(); powerUp(); tune(tuneTo); monitor(tuneTo) }
}
