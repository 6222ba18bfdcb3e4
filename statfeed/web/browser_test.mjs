// The web view in real headless Chromium: what the page shows for readings worked out by hand,
// how fast it follows, the plot, hostile texts, and a lost connection.
// Environment: WEB_DRIVER (the server to drive), CHROMIUM (the browser), ARTIFACTS (where the
// screenshots go).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { LOCAL_VERSION, launchBrowser, startDriver } from "./driver_client.mjs";

const ARTIFACTS = process.env.ARTIFACTS || "artifacts";
const LIMIT = 20000;  // a generous wait for any event
mkdirSync(ARTIFACTS, { recursive: true });

let driver, send, browser, page;
const dialogs = [], pageErrors = [];

async function shoot(name) {
  await page.screenshot({ path: `${ARTIFACTS}/${name}.png`, fullPage: true });
}

const slot = (ch) => `.slot[data-ch="${ch}"]`;

async function slotShows(ch) {
  return page.$eval(slot(ch), (node) => {
    const part = (name) => node.querySelector(`.${name}`);
    return { name: part("name").textContent, value: part("value").textContent,
             unit: part("unit").textContent, marker: part("marker").textContent,
             colour: getComputedStyle(part("value")).color,
             unitColour: getComputedStyle(part("unit")).color,
             nameColour: getComputedStyle(part("name")).color,
             column: getComputedStyle(node).gridColumnStart,
             row: getComputedStyle(node).gridRowStart,
             animation: getComputedStyle(part("value")).animationName,
             decoration: getComputedStyle(part("value")).textDecorationLine };
  });
}

const GREEN = "rgb(85, 255, 85)", RED = "rgb(255, 85, 85)", CYAN = "rgb(85, 255, 255)";
const WHITE = "rgb(255, 255, 255)", YELLOW = "rgb(255, 255, 85)";
const K0907 = 1483607220;  // Thu 5 January 2017, 09:07:00 UTC

before(async () => {
  driver = await startDriver(["0", "3"]);  // any free port; stale after 3 s
  send = driver.send;
  // The station: a1 0.5, limits 10 and 20, a blink margin of 4 raw steps (2 units), so
  // 20 is normal, 21 above, 22.5 far above, 9 below, 7.5 far below; channel 3 has no limits.
  await send("channel", 0, "BATT A VOLTS", "V", 10, 20);
  await send("channel", 1, "PANEL TEMP", "C", 10, 20);
  await send("channel", 2, "BUS VOLTS", "V", 10, 20);
  await send("channel", 3, "RX AGC", "", 0, 0);
  await send("channel", 4, "<b>x</b>", "A", 10, 20);
  await send("channel", 5, "TX POWER", "W", 10, 20);
  await send("channel", 25, "LAST ONE", "V", 10, 20);
  await send("tables");
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  page.on("dialog", async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  await page.evaluateOnNewDocument(() => {
    window.violations = [];
    document.addEventListener("securitypolicyviolation",
                              (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await page.goto(`http://127.0.0.1:${driver.port}/`, { waitUntil: "load" });
});

after(async () => {
  if (browser) await browser.close();
  if (driver) driver.stop();
});

test("names, values, units and colours of readings against their limits", async () => {
  await send("cal", 12, LOCAL_VERSION);  // the local version is the tables' 13
  await send("frame", K0907, "0:40:20:normal", "1:42:21:above", "2:45:22.5:far_above",
             "3:5:2.5:none", "4:18:9:below", "5:15:7.5:far_below", "25:44:22:above");
  await page.waitForFunction(() => document.getElementById("stamp").textContent.includes("2017"),
                             { timeout: LIMIT });
  const cases = [
    // channel, name, value, unit, value colour, far marker, grid column and row
    [0, "BATT A VOLTS", "20", "V", GREEN, "", "1", "1"],
    [1, "PANEL TEMP", "21", "C", RED, "", "1", "2"],
    [2, "BUS VOLTS", "22.5", "V", RED, "\u25b2", "1", "3"],
    [3, "RX AGC", "2.5", "", GREEN, "", "1", "4"],
    [4, "<b>x</b>", "9", "A", CYAN, "", "1", "5"],
    [5, "TX POWER", "7.5", "W", CYAN, "\u25bc", "1", "6"],
    [25, "LAST ONE", "22", "V", RED, "", "2", "6"],  // 25 - 0 = 20 + 5: second column, row 6
  ];
  for (const [ch, name, value, unit, colour, marker, column, row] of cases) {
    const shown = await slotShows(ch);
    assert.deepEqual(
        [shown.name, shown.value, shown.unit, shown.colour, shown.unitColour, shown.marker,
         shown.column, shown.row],
        [name, value, unit, colour, colour, marker, column, row], `channel ${ch}`);
    assert.equal(shown.nameColour, WHITE, `channel ${ch} label`);
    // Far beyond a limit is marked, not blinking.
    assert.equal(shown.animation, "none");
    assert.notEqual(shown.decoration, "blink");
  }
  assert.equal(await page.$eval("#stamp", (n) => n.textContent), "Thu Jan 05 09:07:00 2017 UTC");
  assert.equal(await page.$eval("#versions", (n) => n.textContent), "12 13");
  assert.equal(await page.$eval("#versions", (n) => getComputedStyle(n).color), YELLOW);
  // Five channels out of their limits: each an event, as the events file writes it.
  const events = await page.$$eval("#events li", (items) => items.map((i) => i.textContent));
  assert.equal(events.length, 5, events.join("|"));
  assert.ok(events.includes(
      "2017-01-05T09:07:00Z  1 PANEL TEMP = 21 C  ABOVE high limit 20 (was normal)"), events.join("|"));
  await shoot("grid");
  await send("cal", 150, LOCAL_VERSION);
  await page.waitForFunction(() => document.getElementById("versions").textContent === "99 13",
                             { timeout: LIMIT });
  await send("cal", LOCAL_VERSION, LOCAL_VERSION);
  await page.waitForFunction(() => document.getElementById("versions").textContent === "13 13",
                             { timeout: LIMIT });
  assert.equal(await page.$eval("#versions", (n) => getComputedStyle(n).color), GREEN);
});

test("a new frame reaches the page within a second", async () => {
  for (const raw of [41, 43]) {
    const value = String(raw / 2);
    const sent = performance.now();
    await send("frame", K0907 + raw, `0:${raw}:${value}:above`);
    await page.waitForFunction(
        (v) => document.querySelector('.slot[data-ch="0"] .value').textContent === v,
        { timeout: LIMIT, polling: "mutation" }, value);
    const took = performance.now() - sent;
    assert.ok(took < 1000, `took ${took} ms`);
  }
});

// statfeed's stale limit is its --stale, 120 s by default: too long to wait for here.
test("stale values are dimmed and the link's health shown",
     { skip: process.env.STATFEED ? "the model driver's short stale limit only" : false },
     async () => {
  // The driver's stale limit is 3 s: channel 3, not carried since the first test, dims.
  await page.waitForFunction(() => document.querySelector('.slot[data-ch="3"]').classList.contains("stale"),
                             { timeout: LIMIT });
  await send("frame", K0907 + 100, "0:39:19.5:normal");
  await page.waitForFunction(
      () => document.querySelector('.slot[data-ch="0"] .value').textContent === "19.5",
      { timeout: LIMIT });
  assert.equal(await page.$eval(slot(0), (n) => n.classList.contains("stale")), false);
  const dim = await page.$eval(`${slot(3)} .value`, (n) => getComputedStyle(n).opacity);
  assert.ok(Number(dim) < 1, `opacity ${dim}`);
  await send("device", "down");
  await page.waitForFunction(() => document.getElementById("device").textContent === "device down",
                             { timeout: LIMIT });
  assert.match(await page.$eval("#age", (n) => n.textContent), /^last frame \d+ s ago$/);
  await shoot("stale");
  await send("device", "up");
});

test("a channel's plot shades its limit band and colours the points beyond it", async () => {
  // Channel 1: 15 (normal) at 09:08:00, 22 (above) a minute later, 8 (below) a minute after.
  await send("frame", K0907 + 60, "1:30:15:normal");
  await send("frame", K0907 + 120, "1:44:22:above");
  await send("frame", K0907 + 180, "1:16:8:below");
  // Once the last of them is on view (statfeed may read them a moment later), the plot.
  await page.waitForFunction(
      () => document.getElementById("stamp").textContent === "Thu Jan 05 09:10:00 2017 UTC",
      { timeout: LIMIT });
  await page.click(slot(1));
  await page.waitForFunction(() => window.webView.chart() !== null, { timeout: LIMIT });
  const look = await page.evaluate((K0907) => {
    const u = window.webView.chart();
    const ctx = u.ctx;
    const pixel = (x, y) => Array.from(ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data);
    const x = u.valToPos(K0907 + 90, "x", true);
    return {
      title: document.getElementById("plot-title").textContent,
      points: u.data[0].length,
      inBand: pixel(x, u.valToPos(15, "y", true)),
      overBand: pixel(x, u.valToPos(21.5, "y", true)),
      underBand: pixel(x, u.valToPos(9, "y", true)),
      above: pixel(u.valToPos(K0907 + 120, "x", true), u.valToPos(22, "y", true)),
      below: pixel(u.valToPos(K0907 + 180, "x", true), u.valToPos(8, "y", true)),
    };
  }, K0907);
  assert.equal(look.title, "1 PANEL TEMP (C)  limits 10 to 20");
  assert.equal(look.points, 4);  // 21 at 09:07:00, then the three above
  const tinted = ([r, g, b]) => g > r + 8 && g > b + 8;  // the band's green over white
  assert.ok(tinted(look.inBand), `in band ${look.inBand}`);
  assert.ok(!tinted(look.overBand), `over band ${look.overBand}`);
  assert.ok(!tinted(look.underBand), `under band ${look.underBand}`);
  const red = ([r, g, b]) => r > 180 && g < 100 && b < 100;
  const cyan = ([r, g, b]) => b > 120 && g > 120 && r < 80;
  assert.ok(red(look.above), `above ${look.above}`);
  assert.ok(cyan(look.below), `below ${look.below}`);
  await shoot("plot");
});

test("the plot's ranges: 10 minutes, an hour, a day, all", async () => {
  // A day of channel 2 at one reading a second, from 09:07:00 on 5 January.
  const first = K0907, count = 86400;
  await send("day", 2, first, count);
  // Once the last of them is on view (statfeed reads them as they are appended), the plot.
  await page.waitForFunction(
      () => document.getElementById("stamp").textContent === "Fri Jan 06 09:06:59 2017 UTC",
      { timeout: LIMIT });
  await page.click(slot(2));
  await page.waitForFunction(() => window.webView.chart()?.data[0].length > 86000,
                             { timeout: LIMIT });
  const last = first + count - 1;
  const cases = [["600", last - 600, last], ["3600", last - 3600, last],
                 ["86400", last - 86399, last], ["all", first - 0, last]];
  for (const [range, min, max] of cases) {
    await page.click(`.ranges button[data-range="${range}"]`);
    const scale = await page.evaluate(() => {
      const x = window.webView.chart().scales.x;
      return [x.min, x.max];
    });
    // A day of points back from the last is the whole day here: the first point, K0907.
    assert.deepEqual(scale, [Math.max(min, first), max], range);
  }
  await page.click(`.ranges button[data-range="3600"]`);
  await page.click("#pan-left");
  const panned = await page.evaluate(() => {
    const x = window.webView.chart().scales.x;
    return [x.min, x.max];
  });
  assert.deepEqual(panned, [last - 3600 - 1800, last - 1800]);
  await shoot("plot-day");
});

test("a hostile bulletin and name show as text, and no script runs", async () => {
  const hostile = "<img src=x onerror=alert(1)>";
  await send("bulletin", "upper", hostile);
  await send("bulletin", "lower", "<script>alert(2)</script>");
  await page.waitForFunction(
      (h) => document.getElementById("upper").textContent === h &&
             document.getElementById("lower").textContent === "<script>alert(2)</script>",
      { timeout: LIMIT }, hostile);
  const list = await page.$$eval("#bulletin-list li", (items) => items.map((i) => i.textContent));
  assert.ok(list.some((t) => t.endsWith(`upper: ${hostile}`)), list.join("|"));
  assert.equal(await page.$$eval("img", (images) => images.length), 0);
  assert.equal(await page.$$eval("main script, main b", (nodes) => nodes.length), 0);
  assert.equal(await page.$eval(`${slot(4)} .name`, (n) => n.textContent), "<b>x</b>");
  assert.deepEqual(dialogs, []);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  await shoot("hostile");
});

test("a lost connection is shown, and the page reconnects by itself", async () => {
  assert.equal(await page.$eval("#connection", (n) => n.hidden), true);
  await send("stop");
  await page.waitForFunction(() => !document.getElementById("connection").hidden,
                             { timeout: LIMIT });
  await shoot("connection-lost");
  await send("frame", K0907 + 200, "0:38:19:normal");  // while the page cannot hear
  await send("start");
  await page.waitForFunction(() => document.getElementById("connection").hidden,
                             { timeout: LIMIT });
  await page.waitForFunction(
      () => document.querySelector('.slot[data-ch="0"] .value').textContent === "19",
      { timeout: LIMIT });
  await send("frame", K0907 + 201, "0:37:18.5:normal");
  await page.waitForFunction(
      () => document.querySelector('.slot[data-ch="0"] .value').textContent === "18.5",
      { timeout: LIMIT });
  await shoot("reconnected");
});

test("eight tabs of the view all follow, on one stream between them", async () => {
  // A browser keeps six connections to a host: eight tabs with a stream each would starve.
  const tabs = [];
  for (let i = 0; i < 7; ++i) {
    const tab = await browser.newPage();
    await tab.goto(`http://127.0.0.1:${driver.port}/`, { waitUntil: "load", timeout: LIMIT });
    tabs.push(tab);
  }
  await send("frame", K0907 + 300, "0:36:18:normal");
  for (const tab of [page, ...tabs]) {
    await tab.waitForFunction(
        () => document.querySelector('.slot[data-ch="0"] .value')?.textContent === "18",
        { timeout: LIMIT, polling: 100 });
  }
  // The tab that held the stream goes: another takes it up.
  await page.close();
  await send("frame", K0907 + 301, "0:35:17.5:normal");
  for (const tab of tabs) {
    // Tabs in the background draw no frames: look at an interval, not at each frame drawn.
    await tab.waitForFunction(
        () => document.querySelector('.slot[data-ch="0"] .value')?.textContent === "17.5",
        { timeout: LIMIT, polling: 100 });
  }
  for (const tab of tabs) await tab.close();
});
