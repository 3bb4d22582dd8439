# SPDX-License-Identifier: MIT
"""corvane.Receiver against the real simulator."""

import sys
import threading

import pytest

import corvane

Receiver = corvane.Receiver


def test_requests_give_typed_replies(sim):
    with Receiver(sim) as r:
        up = r.power_up()
        assert isinstance(up, corvane.PowerUpReply)
        assert up.radio_id == "CV4R7Q2M"
        tuned = r.tune(8)
        assert tuned.status == corvane.TuneReply.Status.CHANGED
        assert tuned.channel == 8 and tuned.message == ""
        info = r.request_channel_info(8)
        assert (info.channel, info.name, info.genre) == (8, "Backroad Country", "Country")
        assert info.artist and info.title
        unknown = r.request_channel_info(250)
        assert unknown.name is None  # not available is None, not -1
        assert r.request_radio_id() == "CV4R7Q2M"
        chips = r.request_chipset_info()
        assert chips.cbm_version is not None
        quality = r.request_signal_quality()
        assert quality.valid and isinstance(quality.sat1_percent, float)
        assert r.set_muted(True) is True
        assert r.set_muted(muted=False) is False
        # The receiver's state follows what it reported.
        assert (r.channel, r.channel_name, r.muted, r.radio_id) == (
            8, "Backroad Country", False, "CV4R7Q2M")


def test_keyword_arguments_and_their_defaults(sim):
    with Receiver(sim, reply_timeout=3.0) as r:
        assert r.reply_timeout == 3.0
        r.power_up(compatibility=Receiver.CompatibilityBytes.SKIP, radio_type=1)
        assert r.tune(channel=8, method=2, routing=1).channel == 8
        assert r.request_channel_info(7, next=True).channel == 8
        assert r.monitor(8, labels=Receiver.MonitorLabel.ALL) == 8
        assert r.call("getCurrentChannelNumber") == 8


def test_events_come_to_callbacks_and_iterators(sim):
    with Receiver(sim) as r:
        seen = []
        got = threading.Event()

        def on_radio_id(ev):
            seen.append(ev)
            got.set()

        r.on("respRadioID", on_radio_id)
        r.request_radio_id()
        assert got.wait(30)
        assert seen[0].name == "respRadioID"
        assert seen[0].params == {"RadioID": "CV4R7Q2M"}

        r.tune(8)
        names = set()
        events = r.events(timeout=30)
        r.monitor(8)
        for ev in events:
            names.add(ev.name)
            if ev.name == "respMonitorSongTime":
                break
        assert {"respLabelChangeMonitored", "respMonitorChannelName",
                "respMonitorArtistTitle", "respMonitorSongTime"} <= names
        events.close()
        # An iterator ends once nothing comes for its timeout.
        assert list(r.events(timeout=0.2, names=["respFatalError"])) == []
        # ...or once nothing has come for its idle time.
        assert list(r.events(idle=0.2, names=["respFatalError"])) == []


def test_waiting_releases_the_gil(sim):
    with Receiver(sim) as r:
        r.power_up()
        events = r.events(timeout=30, names=["respRadioID"])
        # Only another Python thread asks; the main thread waits in the iterator meanwhile.
        asker = threading.Thread(target=r.request_radio_id)
        asker.start()
        ev = next(events)
        asker.join()
        assert ev.params["RadioID"] == "CV4R7Q2M"


def test_failures_are_one_exception_type(sim, tmp_path):
    missing = Receiver(str(tmp_path / "no-such-device"))
    with pytest.raises(corvane.Error) as e:
        missing.open()
    assert e.value.number == 8010
    assert "no-such-device" in e.value.description
    assert e.value.source
    assert isinstance(e.value, RuntimeError)

    r = Receiver(sim)
    with pytest.raises(corvane.Error) as e:
        r.request_radio_id()  # the port is not open
    assert e.value.number == 8012
    with pytest.raises(corvane.Error) as e:
        r.tune(300)
    assert e.value.number == 5


@pytest.mark.parametrize("device", ["0", "-1", "-3"])
def test_a_port_number_the_control_refuses_raises_value_error(device):
    r = Receiver(device)
    with pytest.raises(corvane.InvalidArgumentError) as e:
        r.open()
    assert isinstance(e.value, ValueError)
    assert e.value.number == 8002
    assert not r.is_open
    with pytest.raises(ValueError):
        with Receiver(device):
            pass


def test_with_closes_the_port(sim):
    with Receiver(sim) as r:
        assert r.is_open
        assert r.connection_state == Receiver.ConnectionState.OPEN
    assert not r.is_open
    # Closed for good: another receiver may have the device now.
    with Receiver(sim) as again:
        assert again.request_radio_id() == "CV4R7Q2M"


def test_a_failing_callback_stops_neither_the_others_nor_the_events(sim, monkeypatch):
    shown = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: shown.append(u.exc_value))
    with Receiver(sim) as r:
        names = []
        done = threading.Event()

        def broken(ev):
            raise ValueError("a host's own mistake")

        def every(ev):
            names.append(ev.name)
            if ev.name == "respRAW" and ev.params["respTYPE"] == "respRadioID":
                done.set()

        r.on("respRadioID", broken)
        r.on("*", every)
        r.on("respRAW", every)  # raw frames come only by name
        r.request_radio_id()
        assert done.wait(30)
        assert [str(e) for e in shown] == ["a host's own mistake"]
        assert "respRadioID" in names
        r.off("*")
        r.off("respRAW")
        r.off("respRadioID", broken)
        names.clear()
        assert r.request_radio_id() == "CV4R7Q2M"
        assert names == []
