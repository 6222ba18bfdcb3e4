// The web view's speed in real headless Chromium: a frame from the feed to the changed cell
// of an open page (median and worst), the server's CPU while 20 pages follow 20 frames a
// second, and a day of one channel (86,400 points) from the click to the plot on screen.
// Prints "figure:" lines for tools/run-bench; exit status 2 when a goal is missed.
// Environment: WEB_DRIVER, CHROMIUM, WEB_CLIENT (statfeed/web/driver_client.mjs).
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
const frame = (stamp, raw) =>
  ["frame", stamp, ...Array.from({ length: CHANNELS }, (_, c) => `${c}:${raw}:${raw / 2}:normal`)];

// User and system seconds of a process so far.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

const driver = await startDriver(["0"]);
for (let c = 0; c < CHANNELS; ++c) await driver.send("channel", c, `CH ${c}`, "V", 10, 100);
await driver.send("tables");
const browser = await launchBrowser();
const url = `http://127.0.0.1:${driver.port}/`;

try {
  // 1. Latency: the page notes when channel 0's value cell changes, on the same clock as ours
  // (time origin plus now, both since 1970).
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: "load" });
  await driver.send(...frame(K0907, 0));
  await page.waitForSelector('.slot[data-ch="0"] .value');
  await page.evaluate(() => {
    window.changes = [];
    new MutationObserver(() => window.changes.push(performance.timeOrigin + performance.now()))
        .observe(document.querySelector('.slot[data-ch="0"] .value'),
                 { childList: true, characterData: true, subtree: true });
  });
  // Frames 50 ms apart, as a station at its fastest sends them (a stream sends at most every
  // 10 ms, so frames closer than that would wait for their turn).
  const latencies = [];
  for (let i = 1; i <= 200; ++i) {
    await new Promise((r) => setTimeout(r, 50));
    const sent = performance.timeOrigin + performance.now();
    await driver.send(...frame(K0907 + i, i % 200 + 1));
    await page.waitForFunction((n) => window.changes.length >= n, { timeout: 20000 }, i);
    const seen = await page.evaluate((n) => window.changes[n - 1], i);
    latencies.push(seen - sent);
  }
  const mid = median(latencies), worst = Math.max(...latencies);
  figure("web view: frame to the page's cell, median", `${mid.toFixed(1)} ms`, "under 20 ms", mid < 20);
  figure("web view: frame to the page's cell, worst of 200", `${worst.toFixed(1)} ms`,
         "under 250 ms", worst < 250);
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
  const before = cpuSeconds(driver.pid), started = performance.now();
  for (let i = 0; i < 200; ++i) {
    const due = started + i * 50;
    while (performance.now() < due) await new Promise((r) => setTimeout(r, due - performance.now()));
    await driver.send(...frame(K0907 + 1000 + i, i % 200));
  }
  const share = (cpuSeconds(driver.pid) - before) / ((performance.now() - started) / 1000);
  figure("web view: server CPU, 20 pages at 20 frames/s", `${(share * 100).toFixed(1)} % of a core`,
         "under 5 %", share < 0.05);
  for (const context of contexts) await context.close();

  // 3. A day of channel 1 at one reading a second, from the click to the plot drawn.
  await driver.send("day", 1, K0907 + 10000, 86400);
  const plotPage = await browser.newPage();
  await plotPage.setViewport({ width: 1280, height: 1000 });
  await plotPage.goto(url, { waitUntil: "load" });
  await plotPage.waitForSelector('.slot[data-ch="1"]');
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
  driver.stop();
}
process.exit(missed ? 2 : 0);
