// SPDX-License-Identifier: MIT
// A QML host of the receiver: tunes, monitors and shows what plays through bindings.
import QtQml
import Corvane

Receiver {
    id: radio
    property string shown: channelName + " | " + artist + " - " + title
    property bool isOpen: connectionState === Receiver.Open
    property int tuneStatus: -1
    property var tunedChannel
    property int errors: 0

    onTuned: (reply) => { tuneStatus = reply.status; tunedChannel = reply.channel }
    onErrorOccurred: (error) => errors++
    Component.onCompleted: {
        open()
        powerUp()
        tune(8)
        monitor(8)
    }
}
