// SPDX-License-Identifier: MIT
// The remote's page: one WebSocket to /ws, speaking the shell's protocol (docs/protocol.md).
// Statements go out as text lines; every event of the receiver comes to every page, and the
// results of this page's own calls come only here. Errors are told apart by their codes, never
// by their words.
//
// The page says what is true: controls work only while the receiver can be driven, a
// problem is told in plain words at the top until it is over, and nothing pretends to play
// while the receiver is off or out of reach.
"use strict";

const $ = (id) => document.getElementById(id);
const PROTOCOL = 1; // the protocol version this page speaks
const state = {
  ws: null, admitted: false, connection: "Closed", powered: false,
  channels: new Map(), current: null, muted: false,
  song: null, // {elapsed, duration, at}
  whole: { artist: "", title: "" }, // the current song's extended labels
  refused: new Map(), // channel -> why the receiver would not tune it
  tuning: null, // the channel last asked for
  restoring: null, // what the receiver is being put back to
  problems: new Map(), // what is wrong now, by what it concerns
  otherVersion: false, // the remote speaks another protocol: only a fresh page can talk to it
};

function send(line) {
  if (state.ws && state.ws.readyState === WebSocket.OPEN && state.admitted) state.ws.send(line);
}
function text(v) { return v && v.t === "str" ? v.v.trim() : ""; }
function number(v) {
  if (!v) return NaN;
  if (v.t === "str") return parseInt(v.v, 10);
  return typeof v.v === "number" ? v.v : NaN;
}
function say(message) { $("message").textContent = message; }
function clock(seconds) {
  seconds = Math.max(0, Math.floor(seconds));
  return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
}

// Problems, at the top of the page, until what they concern is well again.
function problem(key, message) {
  if (message) state.problems.set(key, message); else state.problems.delete(key);
  const alert = $("alert");
  alert.replaceChildren(...[...state.problems.values()].map((m) => {
    const p = document.createElement("p");
    p.textContent = m;
    return p;
  }));
  alert.hidden = state.problems.size === 0;
}

// What the receiver keeps across a restart of the remote, to be put back as it was.
function remember() {
  if (!state.admitted || state.connection !== "Open") return;
  sessionStorage.setItem("corvane-receiver", JSON.stringify(
    { powered: state.powered, channel: state.current, muted: state.muted }));
}
function remembered() {
  try { return JSON.parse(sessionStorage.getItem("corvane-receiver") || "null"); } catch (e) { return null; }
}

function connect() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const ws = new WebSocket(scheme + location.host + "/ws");
  state.ws = ws;
  state.admitted = false;
  ws.onopen = () => { say("connected to the remote"); };
  ws.onmessage = (m) => {
    let j;
    try { j = JSON.parse(m.data); } catch (e) { return; }
    receive(j);
  };
  ws.onclose = (e) => {
    state.admitted = false;
    showConnection("Disconnected", false);
    if (!state.otherVersion && !state.problems.has("token") && $("token-form").hidden)
      problem("connection", "No connection to the remote" + (e.reason ? " (" + e.reason + ")" : "") +
        ": trying again.");
    say("disconnected");
    update();
    if (state.otherVersion) return;
    setTimeout(connect, state.problems.has("token") ? 500 : 3000);
  };
}

function receive(j) {
  if (j.hello) {
    if (j.hello.protocol !== PROTOCOL) {
      state.otherVersion = true;
      problem("connection", "This page speaks protocol version " + PROTOCOL + " and the remote version " +
        j.hello.protocol + ": reload the page to get the remote's own.");
      state.ws.close();
    }
    return;
  }
  if (j.token === "required") {
    const stored = sessionStorage.getItem("corvane-token");
    if (stored) state.ws.send("token " + stored);
    else showTokenForm();
    return;
  }
  if (j.token === "accepted") {
    $("token-form").hidden = true;
    problem("token", null);
    return;
  }
  if (j.state) { admitted(); onState(j.state); return; }
  if (j.lineup) { onLineup(j.lineup.channels || []); return; }
  if (j.event) { onEvent(j.event, j.params || {}); return; }
  if (j.call) { onCall(j.call, j.result, j.error); return; }
  if (j.error) {
    const why = j.error.description || "";
    if (j.error.code === "token-wrong") {
      sessionStorage.removeItem("corvane-token");
      problem("token", "That token is wrong. Type the receiver's token again.");
      problem("connection", null);
      showTokenForm();
    } else if (j.error.code === "banned") {
      sessionStorage.removeItem("corvane-token");
      problem("token", "Too many wrong tokens from here: try again in " + j.error.retryAfter + " s.");
    } else {
      problem("connection", "The remote closed the connection: " + why + ".");
    }
  }
}

function showTokenForm() {
  $("token-form").hidden = false;
  $("token").value = "";
  $("token").focus();
}

function admitted() {
  if (state.admitted) return;
  state.admitted = true;
  problem("connection", null);
  for (const member of ["getCurrentChannelNumber", "getCurrentChannelName", "getCurrentGenre",
    "getCurrentArtist", "getCurrentTitle", "getCurrentMuted"]) send(member);
}

function showConnection(label, open) {
  const badge = $("connection");
  badge.textContent = label;
  badge.className = "badge " + (open ? "on" : "off");
}

function onState(s) {
  state.connection = s.connection;
  state.powered = s.powered;
  const open = s.connection === "Open";
  showConnection(s.connection + (open ? (s.powered ? " · on" : " · off") : ""), open);
  if (open) {
    // Whatever the port said before is over once it is open again.
    problem("receiver", null);
  } else {
    problem("receiver", "The receiver is not connected to the remote (" + s.connection.toLowerCase() +
      "): nothing can be changed until it is back.");
  }
  if (open && !s.powered) {
    const before = remembered();
    // The remote restarted under a page that had the receiver on: put it back as it was.
    if (before && before.powered && !state.restoring) {
      state.restoring = before;
      say("restoring the receiver as it was");
      send("PowerUpXM");
    }
  }
  if (open && s.powered && s.channel) {
    // The remote's snapshot: a page that opens mid-song shows it before any answer comes.
    if (state.current !== s.channel) setCurrent(s.channel);
    showNow({ name: s.name, genre: s.genre, artist: s.artist, title: s.title });
    if (s.song && s.song.lengthSeconds > 0)
      state.song = { elapsed: s.song.elapsedSeconds, duration: s.song.lengthSeconds, at: Date.now() };
  }
  if (open && typeof s.muted === "boolean") showMuted(s.muted);
  if (open && s.powered) {
    send("GetSignalInformationXM");
    if (state.current) send("GetExtendedChannelInformationXM " + state.current);
  }
  if (!s.powered) offAir();
  if (open && !state.restoring) remember();
  update();
}

// Nothing plays while the receiver is off: no channel, no song, no progress.
function offAir() {
  state.song = null;
  state.whole = { artist: "", title: "" };
  $("now-number").textContent = "–";
  $("now-name").textContent = state.connection === "Open" ? "The receiver is off" : "No receiver";
  $("now-genre").textContent = "";
  $("now-artist").textContent = "";
  $("now-title").textContent = "";
  showProgress();
}

// Controls work only when the receiver can be driven; Power only needs the receiver there.
function update() {
  const open = state.admitted && state.connection === "Open";
  const live = open && state.powered;
  $("power").disabled = !open;
  $("power").textContent = state.powered ? "Power off" : "Power on";
  $("mute").disabled = !live;
  for (const b of document.querySelectorAll("#channel-list button")) b.disabled = !live;
  if (!live) { state.song = null; showProgress(); }
  let why = "";
  if (!state.admitted) why = "Not connected to the remote.";
  else if (!open) why = "The receiver is not connected.";
  else if (!state.powered) why = "The receiver is off: press Power on.";
  $("why").textContent = why;
  $("why").hidden = !why;
}

// The line-up the remote walks once for all its clients, told after the state and on change.
function onLineup(channels) {
  state.channels = new Map(channels.map((c) =>
    [c.number, { name: c.name, genre: c.genre, artist: c.artist, title: c.title }]));
  renderChannels();
}

function tuned(n) {
  setCurrent(n);
  state.refused.delete(n);
  problem("channel", null);
  say("now on " + n);
  state.song = null;
  state.whole = { artist: "", title: "" };
  send("MonitorLabelChangeXM " + n);
  send("GetChannelInformationXM " + n);
  send("GetExtendedChannelInformationXM " + n);
  renderChannels();
  remember();
}

function onEvent(name, p) {
  switch (name) {
    case "respPoweredOn": {
      const before = state.restoring;
      if (before) {
        state.restoring = null;
        if (before.channel) send("ChangeChannelXM " + before.channel);
        send("SetMuteXM " + (before.muted ? 1 : 0));
      }
      break;
    }
    case "respPoweredOff": offAir(); break;
    case "respChannelInfo": {
      const n = number(p.ChannelNumber);
      if (isNaN(n)) break;
      const info = { name: text(p.ChannelName), genre: text(p.Genre), artist: text(p.Artist), title: text(p.Title) };
      state.channels.set(n, info);
      renderChannels();
      if (n === state.current) showNow(info);
      break;
    }
    case "respExtendedChannelInfo": {
      // Its reply names no channel: it is the current one's, which is all the page asks for.
      const artist = text(p.ExtendedArtist), title = text(p.ExtendedTitle);
      if (artist) state.whole.artist = artist;
      if (title) state.whole.title = title;
      showNow({ artist: state.whole.artist || undefined, title: state.whole.title || undefined });
      break;
    }
    case "respChannelChanged": {
      const n = number(p.ChannelNumber);
      if (isNaN(n) || n === 0) {
        const asked = state.tuning;
        const why = [...new Set([text(p.Channel1), text(p.Channel2)].filter((t) => t))].join(": ") ||
          "no reason given";
        if (asked) state.refused.set(asked, why);
        problem("channel", "Channel " + (asked || "?") + " could not be tuned: " + why + ".");
        renderChannels();
        break;
      }
      tuned(n);
      break;
    }
    case "respMonitorChannelName": if (number(p.ChannelNumber) === state.current) $("now-name").textContent = text(p.ChannelName); break;
    case "respMonitorChannelGenre": if (number(p.ChannelNumber) === state.current) $("now-genre").textContent = text(p.Genre); break;
    case "respMonitorArtistTitle":
      if (number(p.ChannelNumber) !== state.current) break;
      {
        // The short labels are cut: a new song asks for its whole labels.
        const artist = text(p.Artist), title = text(p.Title);
        if (!state.whole.artist.startsWith(artist) || !state.whole.title.startsWith(title)) {
          state.whole = { artist: "", title: "" };
          showNow({ artist, title });
          send("GetExtendedChannelInformationXM " + state.current);
        }
      }
      break;
    case "respMonitorExtendedArtist":
      if (number(p.ChannelNumber) === state.current && text(p.ExtendedArtist)) {
        state.whole.artist = text(p.ExtendedArtist);
        $("now-artist").textContent = state.whole.artist;
      }
      break;
    case "respMonitorExtendedTitle":
      if (number(p.ChannelNumber) === state.current && text(p.ExtendedTitle)) {
        state.whole.title = text(p.ExtendedTitle);
        $("now-title").textContent = state.whole.title;
      }
      break;
    case "respMonitorSongTime": {
      if (number(p.ChannelNumber) !== state.current || !state.powered) break;
      const elapsed = number(p.Progress), duration = number(p.Duration);
      if (elapsed >= 0 && duration > 0) state.song = { elapsed, duration, at: Date.now() };
      showProgress();
      break;
    }
    case "respMuteSet": showMuted(p.Muted && p.Muted.v === true); remember(); break;
    case "respExtendedSignalQuality": showSignal(p); break;
    case "ControlError":
      problem("receiver", "The receiver reported a problem: " + text(p.Description) + " (" + number(p.Number) + ").");
      break;
  }
}

function onCall(name, result, error) {
  if (error) {
    // A refused call is said where it is seen, not only in the footer.
    problem("call", name + " failed: " + (error.description || "error " + error.number) + ".");
    return;
  }
  if (!result) return;
  problem("call", null);
  switch (name) {
    case "getCurrentChannelNumber": { const n = number(result); if (n > 0 && state.powered) setCurrent(n); break; }
    case "getCurrentChannelName": if (text(result) && state.powered) $("now-name").textContent = text(result); break;
    case "getCurrentGenre": if (state.powered) $("now-genre").textContent = text(result); break;
    case "getCurrentArtist": if (state.powered && !state.whole.artist) $("now-artist").textContent = text(result); break;
    case "getCurrentTitle": if (state.powered && !state.whole.title) $("now-title").textContent = text(result); break;
    case "getCurrentMuted": showMuted(result.v === true || result.v === 1 || result.v === -1); break;
  }
}

function setCurrent(n) {
  state.current = n;
  $("now-number").textContent = n;
  const info = state.channels.get(n);
  if (info) showNow(info);
  renderChannels();
}

function showNow(info) {
  if (info.name) $("now-name").textContent = info.name;
  if (info.genre !== undefined && info.genre) $("now-genre").textContent = info.genre;
  // The whole labels win over the short ones they begin with.
  if (info.artist !== undefined) $("now-artist").textContent = state.whole.artist || info.artist;
  if (info.title !== undefined) $("now-title").textContent = state.whole.title || info.title;
}

function showProgress() {
  const s = state.song;
  const bar = $("progress");
  if (!s) {
    $("progress-bar").style.width = "0";
    $("elapsed").textContent = "";
    $("duration").textContent = "";
    bar.setAttribute("aria-valuenow", "0");
    bar.setAttribute("aria-valuetext", "no song");
    return;
  }
  const elapsed = Math.min(s.duration, s.elapsed + (Date.now() - s.at) / 1000);
  $("progress-bar").style.width = (100 * elapsed / s.duration).toFixed(1) + "%";
  $("elapsed").textContent = clock(elapsed);
  $("duration").textContent = clock(s.duration);
  bar.setAttribute("aria-valuemax", String(Math.round(s.duration)));
  bar.setAttribute("aria-valuenow", String(Math.floor(elapsed)));
  bar.setAttribute("aria-valuetext", clock(elapsed) + " of " + clock(s.duration));
}

function showMuted(muted) {
  state.muted = muted;
  $("mute").setAttribute("aria-pressed", String(muted));
  $("mute").textContent = muted ? "Muted" : "Mute";
}

function showSignal(p) {
  $("signal-status").textContent = text(p.SignalStatus) ? "· " + text(p.SignalStatus) : "";
  for (const [id, key] of [["sat1", "Sat1Percentage"], ["sat2", "Sat2Percentage"], ["ter", "TerPercent"]]) {
    const v = number(p[key]);
    $(id).value = isNaN(v) ? 0 : v;
    $(id + "-text").textContent = isNaN(v) ? "–" : Math.round(v) + "%";
  }
  $("antenna").textContent = "Antenna: " + text(p.AntannaStatus);
}

function renderChannels() {
  const list = $("channel-list");
  const filter = $("filter").value.trim().toLowerCase();
  const live = state.admitted && state.connection === "Open" && state.powered;
  const numbers = [...state.channels.keys()].sort((a, b) => a - b);
  list.replaceChildren(...numbers.filter((n) => {
    const info = state.channels.get(n);
    return !filter || String(n).startsWith(filter) || info.name.toLowerCase().includes(filter) ||
      info.genre.toLowerCase().includes(filter);
  }).map((n) => {
    const info = state.channels.get(n);
    const li = document.createElement("li");
    const b = document.createElement("button");
    b.type = "button";
    b.dataset.channel = n;
    b.disabled = !live;
    const classes = [];
    if (n === state.current) { classes.push("current"); b.setAttribute("aria-current", "true"); }
    if (state.refused.has(n)) classes.push("refused");
    b.className = classes.join(" ");
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = n + " " + info.name;
    const genre = document.createElement("span");
    genre.className = "genre";
    genre.textContent = info.genre;
    b.append(name, genre);
    if (state.refused.has(n)) {
      const mark = document.createElement("span");
      mark.className = "refusal";
      mark.textContent = "Not available: " + state.refused.get(n);
      b.append(mark);
    }
    b.addEventListener("click", () => {
      state.tuning = n;
      say("tuning to " + n);
      send("ChangeChannelXM " + n);
    });
    li.append(b);
    return li;
  }));
}

$("power").addEventListener("click", () => {
  if (state.powered) sessionStorage.removeItem("corvane-receiver");
  send(state.powered ? "PowerDownXM 0" : "PowerUpXM");
});
$("mute").addEventListener("click", () => send("SetMuteXM " + (state.muted ? 0 : 1)));
$("filter").addEventListener("input", renderChannels);
$("token-form").addEventListener("submit", (e) => {
  e.preventDefault();
  const token = $("token").value;
  sessionStorage.setItem("corvane-token", token);
  $("token").value = "";
  if (state.ws && state.ws.readyState === WebSocket.OPEN) state.ws.send("token " + token);
});
setInterval(showProgress, 1000);
setInterval(() => { if (state.powered && state.connection === "Open") send("GetSignalInformationXM"); }, 15000);
update();
connect();
