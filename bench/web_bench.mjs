// The web view's speed in real headless Chromium against statfeed itself, following a capture
// the benchmark appends to: a frame from its append to the changed cell of an open page
// (median and worst), statfeed's CPU while 20 pages follow 20 frames a second, and a day of one
// channel (86,400 points) from the click to the plot on screen.
// Prints "figure:" lines for tools/run-bench; exit status 2 when a goal is missed.
// Environment: STATFEED, WEB_CAPTURE, CHROMIUM, WEB_CLIENT (statfeed/web/driver_client.mjs).
import { readFileSync } from "node:fs";

const { startDriver, launchBrowser } = await import(process.env.WEB_CLIENT);
const K0907 = 1483607220;
const CHANNELS = 20;
let missed = false;

function figure(what, value, goal, met) {
  if (!met) missed = true;
  console.log(`figure: ${what} | ${value} | - | - | ${goal} | ${met ? "met" : "MISSED"}`);
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
// A frame of every channel at one raw byte; statfeed works the values out from the tables.
const frame = (stamp, raw) =>
  ["frame", stamp, ...Array.from({ length: CHANNELS }, (_, c) => `${c}:${raw}`)];

// User and system seconds of a process so far.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

const view = await startDriver(["0"]);
for (let c = 0; c < CHANNELS; ++c) await view.send("channel", c, `CH ${c}`, "V", 10, 100);
await view.send("tables");
const browser = await launchBrowser();
const url = `http://127.0.0.1:${view.port}/`;

try {
  // 1. Latency: the page notes each time channel 0's value cell is written, and what it then
  // holds, on the same clock as ours (time origin plus now, both since 1970). The view
  // rewrites the cell on every message, so the change is the first write of a different text.
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: "load" });
  await view.send(...frame(K0907, 0));
  // Once the first frame is on view (K0907 is 09:07:00 on 5 January 2017, a Thursday).
  await page.waitForFunction(
      (text) => document.getElementById("stamp").textContent === text, { timeout: 20000 },
      "Thu Jan 05 09:07:00 2017 UTC");
  await page.evaluate(() => {
    const cell = document.querySelector('.slot[data-ch="0"] .value');
    window.writes = [];
    new MutationObserver(() =>
        window.writes.push([performance.timeOrigin + performance.now(), cell.textContent]))
        .observe(cell, { childList: true, characterData: true, subtree: true });
  });
  // Frames 50 ms apart, as a station at its fastest sends them (a stream sends at most every
  // 10 ms, so frames closer than that would wait for their turn). Each is timed from just
  // before the command to the capture writer: the append lies between that and its answer,
  // so the figure errs long by the writer's turn, never short.
  const latencies = [], answers = [];
  for (let i = 1; i <= 200; ++i) {
    await new Promise((r) => setTimeout(r, 50));
    const [shown, from] = await page.evaluate(() => [
      document.querySelector('.slot[data-ch="0"] .value').textContent, window.writes.length]);
    const sent = performance.timeOrigin + performance.now();
    await view.send(...frame(K0907 + i, i % 200 + 1));
    answers.push(performance.timeOrigin + performance.now() - sent);
    const changed = await page.waitForFunction(
        (before, first) => window.writes.slice(first).find(([, text]) => text !== before)?.[0],
        { timeout: 20000 }, shown, from);
    latencies.push((await changed.jsonValue()) - sent);
  }
  const mid = median(latencies), worst = Math.max(...latencies);
  console.log(`the capture writer answered its appends in ${median(answers).toFixed(2)} ms ` +
              `(median), ${Math.max(...answers).toFixed(2)} ms at most`);
  const cell = "web view: frame appended to the capture to the page's cell";
  figure(`${cell}, median`, `${mid.toFixed(1)} ms`, "under 20 ms", mid < 20);
  figure(`${cell}, worst of 200`, `${worst.toFixed(1)} ms`, "under 250 ms", worst < 250);
  await page.close();

  // 2. CPU: 20 pages, each in a context of its own (a browser keeps six connections to a
  // host), following 20 frames a second for 10 s.
  const contexts = [];
  for (let i = 0; i < 20; ++i) {
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    await p.goto(url, { waitUntil: "load" });
    contexts.push(context);
  }
  const before = cpuSeconds(view.pid), started = performance.now();
  for (let i = 0; i < 200; ++i) {
    const due = started + i * 50;
    while (performance.now() < due) await new Promise((r) => setTimeout(r, due - performance.now()));
    await view.send(...frame(K0907 + 1000 + i, i % 200));
  }
  const share = (cpuSeconds(view.pid) - before) / ((performance.now() - started) / 1000);
  figure("web view: statfeed CPU, 20 pages at 20 frames/s",
         `${(share * 100).toFixed(1)} % of a core`,
         "under 5 %", share < 0.05);
  for (const context of contexts) await context.close();

  // 3. A day of channel 1 at one reading a second, from the click to the plot drawn, once
  // statfeed has read the last of them: 11:53:40 on 5 January plus 86,399 s.
  await view.send("day", 1, K0907 + 10000, 86400);
  const plotPage = await browser.newPage();
  await plotPage.setViewport({ width: 1280, height: 1000 });
  await plotPage.goto(url, { waitUntil: "load" });
  await plotPage.waitForFunction(
      (text) => document.getElementById("stamp").textContent === text, { timeout: 120000 },
      "Fri Jan 06 11:53:39 2017 UTC");
  const times = [];
  for (let run = 0; run < 5; ++run) {
    const took = await plotPage.evaluate(async () => {
      const started = performance.now();
      document.querySelector('.slot[data-ch="1"]').click();
      while (!(window.webView.chart()?.data[0].length >= 86400))
        await new Promise((r) => setTimeout(r, 1));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const ms = performance.now() - started;
      document.getElementById("plot-close").click();
      return ms;
    });
    times.push(took);
  }
  const plotMedian = median(times);
  figure("web view: plot of 86,400 points on screen, median of 5", `${plotMedian.toFixed(0)} ms`,
         "under 500 ms", plotMedian < 500);
} finally {
  await browser.close();
  view.stop();
}
process.exit(missed ? 2 : 0);
