// SPDX-License-Identifier: MIT
// The remote's page: one WebSocket to /ws, speaking the shell's protocol. Statements go out as
// text lines; every event of the receiver comes to every page, and the results of this page's
// own calls come only here.
"use strict";

const $ = (id) => document.getElementById(id);
const state = {
  ws: null, admitted: false, connection: "Closed", powered: false,
  channels: new Map(), asked: new Set(), current: null, muted: false,
  song: null, // {elapsed, duration, at}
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

function connect() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const ws = new WebSocket(scheme + location.host + "/ws");
  state.ws = ws;
  state.admitted = false;
  ws.onopen = () => { say("connected"); };
  ws.onmessage = (m) => {
    let j;
    try { j = JSON.parse(m.data); } catch (e) { return; }
    receive(j);
  };
  ws.onclose = (e) => {
    state.admitted = false;
    showConnection("Disconnected", false);
    say("disconnected" + (e.reason ? ": " + e.reason : "") + "; trying again");
    setTimeout(connect, 3000);
  };
}

function receive(j) {
  if (j.token === "required") {
    const stored = sessionStorage.getItem("corvane-token");
    if (stored) state.ws.send("token " + stored);
    else $("token-form").hidden = false;
    return;
  }
  if (j.token === "accepted") { $("token-form").hidden = true; return; }
  if (j.state) { admitted(); onState(j.state); return; }
  if (j.event) { onEvent(j.event, j.params || {}); return; }
  if (j.call) { onCall(j.call, j.result); return; }
  if (j.error) {
    if (j.error.description === "wrong token") sessionStorage.removeItem("corvane-token");
    say("error: " + j.error.description);
  }
}

function admitted() {
  if (state.admitted) return;
  state.admitted = true;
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
  $("power").disabled = !open;
  $("power").textContent = s.powered ? "Power off" : "Power on";
  $("mute").disabled = !(open && s.powered);
  if (open && s.powered) { scan(); send("GetSignalInformationXM"); }
}

// Walks the line-up: each channel's answer asks for the next one, until they wrap around.
function scan() {
  if (state.channels.size === 0 && !state.asked.has(-1)) {
    state.asked.add(-1);
    send("GetChannelInformationXM 0 True");
  }
}

function onEvent(name, p) {
  switch (name) {
    case "respPoweredOn": state.asked.clear(); break;
    case "respChannelInfo": {
      const n = number(p.ChannelNumber);
      if (isNaN(n)) break;
      const info = { name: text(p.ChannelName), genre: text(p.Genre), artist: text(p.Artist), title: text(p.Title) };
      state.channels.set(n, info);
      renderChannels();
      if (n === state.current) showNow(info);
      if (!state.asked.has(n)) { state.asked.add(n); send("GetChannelInformationXM " + n + " True"); }
      break;
    }
    case "respChannelChanged": {
      const n = number(p.ChannelNumber);
      if (isNaN(n) || n === 0) { say("the receiver did not change the channel: " + text(p.Channel1)); break; }
      setCurrent(n);
      say("now on " + n);
      state.song = null;
      send("MonitorLabelChangeXM " + n);
      send("GetChannelInformationXM " + n);
      break;
    }
    case "respMonitorChannelName": if (number(p.ChannelNumber) === state.current) $("now-name").textContent = text(p.ChannelName); break;
    case "respMonitorChannelGenre": if (number(p.ChannelNumber) === state.current) $("now-genre").textContent = text(p.Genre); break;
    case "respMonitorArtistTitle":
      if (number(p.ChannelNumber) === state.current) showNow({ artist: text(p.Artist), title: text(p.Title) });
      break;
    case "respMonitorExtendedArtist": if (number(p.ChannelNumber) === state.current && text(p.ExtendedArtist)) $("now-artist").textContent = text(p.ExtendedArtist); break;
    case "respMonitorExtendedTitle": if (number(p.ChannelNumber) === state.current && text(p.ExtendedTitle)) $("now-title").textContent = text(p.ExtendedTitle); break;
    case "respMonitorSongTime": {
      if (number(p.ChannelNumber) !== state.current) break;
      const elapsed = number(p.Progress), duration = number(p.Duration);
      if (elapsed >= 0 && duration > 0) state.song = { elapsed, duration, at: Date.now() };
      showProgress();
      break;
    }
    case "respMuteSet": showMuted(p.Muted && p.Muted.v === true); break;
    case "respExtendedSignalQuality": showSignal(p); break;
    case "ControlError": say("receiver: " + text(p.Description) + " (" + number(p.Number) + ")"); break;
  }
}

function onCall(name, result) {
  if (!result) return;
  switch (name) {
    case "getCurrentChannelNumber": { const n = number(result); if (n > 0) setCurrent(n); break; }
    case "getCurrentChannelName": if (text(result)) $("now-name").textContent = text(result); break;
    case "getCurrentGenre": $("now-genre").textContent = text(result); break;
    case "getCurrentArtist": $("now-artist").textContent = text(result); break;
    case "getCurrentTitle": $("now-title").textContent = text(result); break;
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
  if (info.artist !== undefined) $("now-artist").textContent = info.artist;
  if (info.title !== undefined) $("now-title").textContent = info.title;
}

function showProgress() {
  const s = state.song;
  if (!s) { $("progress-bar").style.width = "0"; $("elapsed").textContent = ""; $("duration").textContent = ""; return; }
  const elapsed = Math.min(s.duration, s.elapsed + (Date.now() - s.at) / 1000);
  $("progress-bar").style.width = (100 * elapsed / s.duration).toFixed(1) + "%";
  $("elapsed").textContent = clock(elapsed);
  $("duration").textContent = clock(s.duration);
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
  const numbers = [...state.channels.keys()].sort((a, b) => a - b);
  list.replaceChildren(...numbers.map((n) => {
    const info = state.channels.get(n);
    const li = document.createElement("li");
    const b = document.createElement("button");
    b.type = "button";
    b.dataset.channel = n;
    if (n === state.current) b.className = "current";
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = n + " " + info.name;
    const genre = document.createElement("span");
    genre.className = "genre";
    genre.textContent = info.genre;
    b.append(name, genre);
    b.addEventListener("click", () => { say("tuning to " + n); send("ChangeChannelXM " + n); });
    li.append(b);
    return li;
  }));
}

$("power").addEventListener("click", () => send(state.powered ? "PowerDownXM 0" : "PowerUpXM"));
$("mute").addEventListener("click", () => send("SetMuteXM " + (state.muted ? 0 : 1)));
$("token-form").addEventListener("submit", (e) => {
  e.preventDefault();
  const token = $("token").value;
  sessionStorage.setItem("corvane-token", token);
  state.ws.send("token " + token);
});
setInterval(showProgress, 1000);
setInterval(() => { if (state.powered) send("GetSignalInformationXM"); }, 15000);
connect();
