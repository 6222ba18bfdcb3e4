// The web view's page: the telemetry grid as the monitor lays it out, the link's health, the
// bulletins and limit events, and a plot per channel. Every received text goes in as text
// (textContent), never as markup.
"use strict";

const SLOTS_PER_COLUMN = 20;
const MARKERS = { far_above: "\u25b2", far_below: "\u25bc" };  // where the monitor blinks
const COLOURS = { normal: "#2a9d2a", none: "#2a9d2a", above: "#e03030", far_above: "#e03030",
                  below: "#1a9fb0", far_below: "#1a9fb0" };

const $ = (id) => document.getElementById(id);
let live = null;            // the last live message
let clockOffset = 0;        // the server's clock minus the page's, in seconds
const slots = new Map();    // channel number -> {slot, name, value, unit, marker}
let plot = null;            // {channel, chart, data, range}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

const DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n) => String(n).padStart(2, "0");

// The monitor's time text, in UTC: "Thu Jan 05 09:07:00 2017 UTC".
function timeText(stamp) {
  const d = new Date(stamp * 1000);
  return `${DAYS[d.getUTCDay()]} ${MONTHS[d.getUTCMonth()]} ${two(d.getUTCDate())} ` +
         `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} ` +
         `${d.getUTCFullYear()} UTC`;
}

function serverNow() { return performance.now() / 1000 + clockOffset; }

// Rebuilds the grid when the channels change, else leaves the slots where they are.
function layGrid(channels) {
  const key = channels.map((c) => `${c.ch}\u0000${c.name}\u0000${c.unit}`).join("\u0001");
  if (layGrid.key === key) return;
  layGrid.key = key;
  const grid = $("grid");
  grid.replaceChildren();
  slots.clear();
  if (channels.length === 0) return;
  const lowest = channels[0].ch;
  for (const channel of channels) {
    const i = channel.ch - lowest;
    const slot = el("div", "slot");
    slot.dataset.ch = String(channel.ch);
    slot.style.gridColumn = String(Math.floor(i / SLOTS_PER_COLUMN) + 1);
    slot.style.gridRow = String((i % SLOTS_PER_COLUMN) + 1);
    const parts = { slot, name: el("span", "name", channel.name), value: el("span", "value"),
                    unit: el("span", "unit", channel.unit), marker: el("span", "marker") };
    slot.append(parts.name, parts.value, parts.unit, parts.marker);
    slot.addEventListener("click", () => openPlot(channel.ch));
    grid.append(slot);
    slots.set(channel.ch, parts);
  }
}

function showChannel(channel) {
  const parts = slots.get(channel.ch);
  if (!parts) return;
  const limit = channel.value === null ? "normal" : channel.limit;
  parts.value.textContent = channel.value === null ? "" : channel.value;
  parts.marker.textContent = MARKERS[limit] || "";
  parts.slot.classList.remove(...[...parts.slot.classList].filter((c) => c.startsWith("limit-")));
  parts.slot.classList.add(`limit-${limit}`);
  parts.slot.classList.toggle("far", channel.far === true);
  parts.slot.title = channel.value === null ? "no reading yet" : `${channel.name}: ${limit}`;
}

function showHealth() {
  if (!live) return;
  const now = serverNow();
  const device = $("device");
  device.textContent = live.device_up ? "device up" : "device down";
  device.className = live.device_up ? "up" : "down";
  $("age").textContent = live.arrived === null ? "no frame yet"
      : `last frame ${Math.max(0, Math.floor(now - live.arrived))} s ago`;
  for (const channel of live.channels) {
    const parts = slots.get(channel.ch);
    if (parts) parts.slot.classList.toggle("stale",
        channel.value !== null && now - channel.arrived > live.stale);
  }
}

function showList(list, items, text) {
  const node = $(list);
  const atBottom = node.scrollTop + node.clientHeight >= node.scrollHeight - 4;
  node.replaceChildren(...items.map((item) => el("li", "", text(item))));
  if (atBottom) node.scrollTop = node.scrollHeight;
}

function showLive(message) {
  live = message;
  clockOffset = message.now - performance.now() / 1000;
  layGrid(message.channels);
  for (const channel of message.channels) showChannel(channel);
  $("stamp").textContent = message.stamp === null ? "no frame yet" : timeText(message.stamp);
  const versions = $("versions");
  if (message.versions === null) {
    versions.textContent = "";
  } else {
    const shown = (v) => String(v > 99 ? 99 : v);
    versions.textContent = `${shown(message.versions.received)} ${shown(message.versions.local)}`;
    versions.className = message.versions.received === message.versions.local ? "normal" : "differ";
  }
  $("upper").textContent = message.upper;
  $("lower").textContent = message.lower;
  showList("events", message.events, (e) => e.text);
  showList("bulletin-list", message.bulletins, (b) =>
    `${timeText(Math.floor(b.stamp_ns / 1e9))}  ${b.line}: ${b.text}`);
  showHealth();
  if (plot) extendPlot(message);
}

// ---- the plot of one channel ----

function limitBand(low, high) {
  return (u) => {
    if (low === null || high === null || low === high) return;
    const ctx = u.ctx;
    const top = u.valToPos(high, "y", true), bottom = u.valToPos(low, "y", true);
    ctx.save();
    ctx.fillStyle = "rgba(42, 157, 42, 0.15)";
    ctx.fillRect(u.bbox.left, top, u.bbox.width, bottom - top);
    ctx.restore();
  };
}

// [times, values, values above, values below]: the out-of-limit points as series of their own.
function columns(history) {
  const above = [], below = [];
  history.v.forEach((v, i) => {
    const limit = history.limit[i];
    above.push(limit === "above" || limit === "far_above" ? v : null);
    below.push(limit === "below" || limit === "far_below" ? v : null);
  });
  return [history.t.slice(), history.v.slice(), above, below];
}

function pointsOnly(colour) {
  return { stroke: colour, paths: () => null,
           points: { show: true, size: 7, stroke: colour, fill: colour } };
}

async function openPlot(channelNumber) {
  const response = await fetch(`/api/history?ch=${channelNumber}`, { cache: "no-store" });
  if (!response.ok) return;
  const history = await response.json();
  for (const parts of slots.values()) parts.slot.classList.remove("chosen");
  const chosen = slots.get(channelNumber);
  if (chosen) chosen.slot.classList.add("chosen");
  $("plot-panel").hidden = false;
  $("plot-title").textContent = `${history.ch} ${history.name}` +
      (history.unit ? ` (${history.unit})` : "") +
      (history.low !== history.high ? `  limits ${history.low} to ${history.high}` : "");
  if (plot) plot.chart.destroy();
  const container = $("plot");
  container.replaceChildren();
  const data = columns(history);
  const low = history.low, high = history.high;
  const yRange = (u, min, max) => {
    const lo = Math.min(min ?? low, low ?? min), hi = Math.max(max ?? high, high ?? max);
    const pad = (hi - lo) * 0.05 || 1;
    return [lo - pad, hi + pad];
  };
  const chart = new uPlot({
    width: Math.max(300, container.clientWidth || 800), height: 320,
    scales: { x: { time: true }, y: { range: yRange } },
    tzDate: (stamp) => uPlot.tzDate(new Date(stamp * 1000), "Etc/UTC"),
    series: [{}, { label: history.name || `channel ${history.ch}`, stroke: COLOURS.normal,
                   points: { show: false } },
             Object.assign({ label: "above" }, pointsOnly(COLOURS.above)),
             Object.assign({ label: "below" }, pointsOnly(COLOURS.below))],
    hooks: { drawClear: [limitBand(low, high)] },
    cursor: { drag: { x: true, y: false } },
  }, data, container);
  plot = { channel: channelNumber, chart, data, range: "all", lastStamp: history.t.at(-1) };
  container.addEventListener("wheel", zoomByWheel, { passive: false });
  chooseRange("all");
}

function chooseRange(range) {
  if (!plot) return;
  plot.range = range;
  for (const button of document.querySelectorAll(".ranges button[data-range]"))
    button.classList.toggle("active", button.dataset.range === range);
  followRange();
}

function followRange() {
  const t = plot.data[0];
  if (t.length === 0) return;
  const last = t[t.length - 1];
  const first = plot.range === "all" ? t[0] : Math.max(t[0], last - Number(plot.range));
  plot.chart.setScale("x", { min: first, max: first === last ? last + 1 : last });
}

function extendPlot(message) {
  const channel = message.channels.find((c) => c.ch === plot.channel);
  if (!channel || channel.value === null || channel.stamp === plot.lastStamp) return;
  plot.lastStamp = channel.stamp;
  const value = Number(channel.value);
  const [t, v, above, below] = plot.data;
  t.push(channel.stamp);
  v.push(value);
  above.push(channel.limit === "above" || channel.limit === "far_above" ? value : null);
  below.push(channel.limit === "below" || channel.limit === "far_below" ? value : null);
  plot.chart.setData(plot.data, false);
  if (plot.range) followRange();
}

function zoomByWheel(event) {
  event.preventDefault();
  const u = plot.chart;
  const { min, max } = u.scales.x;
  const at = u.posToVal(event.offsetX - u.bbox.left / devicePixelRatio, "x");
  const factor = event.deltaY < 0 ? 0.75 : 1 / 0.75;
  plot.range = null;
  u.setScale("x", { min: at - (at - min) * factor, max: at + (max - at) * factor });
}

function pan(direction) {
  if (!plot) return;
  const u = plot.chart;
  const { min, max } = u.scales.x;
  const step = (max - min) / 2 * direction;
  plot.range = null;
  u.setScale("x", { min: min + step, max: max + step });
}

// ---- the live stream ----

// What the stream says, whether it came from this tab's own stream or from another tab's.
function hear(type, data) {
  if (type === "live") showLive(data);
  else if (type === "tick") { clockOffset = data.now - performance.now() / 1000; showHealth(); }
  else if (type === "lost") $("connection").hidden = false;
  else if (type === "open") $("connection").hidden = true;
}

function openStream(pass) {
  const stream = new EventSource("/api/stream");
  stream.addEventListener("open", () => pass("open", null));
  stream.addEventListener("live", (event) => pass("live", JSON.parse(event.data)));
  stream.addEventListener("tick", (event) => pass("tick", JSON.parse(event.data)));
  // EventSource reconnects by itself after a lost connection; it gives up only when the
  // server refuses (too many streams), and then the page tries again itself.
  stream.addEventListener("error", () => {
    pass("lost", null);
    if (stream.readyState === EventSource.CLOSED) setTimeout(() => openStream(pass), 2000);
  });
}

// A browser keeps at most six connections to one host: tabs of the view that each held a
// stream would starve the seventh. So one tab (the holder of a lock) holds the stream and
// passes each message on to the others; when it closes, another takes over. Where the browser
// offers no locks (a page not from this machine or over https), each tab has its own stream.
function connect() {
  if (!navigator.locks || !window.BroadcastChannel) {
    openStream(hear);
    return;
  }
  const others = new BroadcastChannel("statfeed-web-view");
  others.addEventListener("message", (event) => hear(event.data.type, event.data.data));
  fetch("/api/live", { cache: "no-store" })
    .then((response) => (response.ok ? response.json() : null))
    .then((message) => { if (message && !live) showLive(message); })
    .catch(() => hear("lost", null));
  navigator.locks.request("statfeed-web-view-stream", () => new Promise(() => {
    openStream((type, data) => {
      hear(type, data);
      others.postMessage({ type, data });
    });
  }));
}

// For the browser tests and the curious: the plot on view.
window.webView = { chart: () => (plot ? plot.chart : null) };

document.addEventListener("DOMContentLoaded", () => {
  for (const button of document.querySelectorAll(".ranges button[data-range]"))
    button.addEventListener("click", () => chooseRange(button.dataset.range));
  $("pan-left").addEventListener("click", () => pan(-1));
  $("pan-right").addEventListener("click", () => pan(1));
  $("plot-close").addEventListener("click", () => {
    if (plot) plot.chart.destroy();
    plot = null;
    $("plot-panel").hidden = true;
    for (const parts of slots.values()) parts.slot.classList.remove("chosen");
  });
  setInterval(showHealth, 1000);
  connect();
});
