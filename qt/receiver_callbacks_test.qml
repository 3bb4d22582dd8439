// SPDX-License-Identifier: MIT
// A declarative receiver: active opens and powers it up, channel tunes and monitors, muted
// mutes, and each request's reply comes to a callback.
import QtQml
import Corvane

Receiver {
    id: radio
    active: true
    channel: 8
    muted: true
    property int repliedChannel: Receiver.NoChannel
    property bool repliedChanged: false
    property int failedWith: 0
    property string failedSource
    // What Component.onCompleted sees: an active receiver already opening, and a request
    // made there waiting for the opening instead of failing.
    property int stateAtCompletion: -1
    property int completionRequestError: -1

    Component.onCompleted: {
        stateAtCompletion = connectionState
        requestRadioId(function(reply, error) {
            completionRequestError = error === undefined ? 0 : error.number
        })
    }

    // Called by the test once the receiver plays channel 8.
    function tuneByCallback(to) {
        tune(to, function(reply, error) {
            repliedChannel = reply.channel
            repliedChanged = reply.status === TuneReply.Changed && error === undefined
        })
    }
    // The enums QML names: the error numbers both ways, a reply's status, a constant.
    function namedNumbers() {
        return [Receiver.NotOpen, ReceiverError.NotOpen, TuneReply.NotSubscribed, Receiver.NoChannel,
                Receiver.HangUp, Receiver.DefaultReplyTimeout]
    }
    // The requests' enum values by the names that say what they are.
    function namedOptions() {
        return [Receiver.SendCompatibilityBytes, Receiver.SkipCompatibilityBytes,
                Receiver.PowerSaveOn, Receiver.PowerSaveOff]
    }
    function closeThenAsk() {
        close(function() {
            requestRadioId(function(reply, error) {
                failedWith = error.number === Receiver.NotOpen ? error.number : -1
                failedSource = error.source
            })
        })
    }
}
