// What the browser tests and the web benchmark share: the view to test, fed one command at a
// time, and a headless Chromium.
//
// Two views take the same commands (see web_driver.cpp): the model driver (WEB_DRIVER), a
// model behind its own server; or, with STATFEED set, statfeed itself following a capture
// that the capture writer (WEB_CAPTURE) appends to, which is what an operator runs.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

// The version of the tables the capture writer writes (the local version, in the view).
export const LOCAL_VERSION = 13;

// A process that answers each command line with "ok": resolves to {process, send}.
async function commanded(program, args) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    child.once("exit", (status) => reject(new Error(`${program} ended: ${status}`)));
  });
  const send = (...fields) => new Promise((resolve, reject) => {
    lines.once("line", (answer) => (answer === "ok" ? resolve() : reject(new Error(answer))));
    child.stdin.write(fields.join("\t") + "\n");
  });
  return { child, send, first };
}

// statfeed --http on dir's captures, following them; resolves when it serves, to its process
// and port. port 0: a free one.
function startStatfeed(dir, port) {
  const child = spawn(process.env.STATFEED,
                      ["--http", `127.0.0.1:${port}`, "--follow", "--tables", dir, dir],
                      { stdio: ["ignore", "ignore", "pipe"] });
  const lines = createInterface({ input: child.stderr });
  return new Promise((resolve, reject) => {
    lines.on("line", (line) => {
      const served = /web view is at http:\/\/127\.0\.0\.1:(\d+)\//.exec(line);
      if (served) resolve({ child, port: Number(served[1]) });
    });
    child.once("exit", (status) => reject(new Error(`statfeed ended: ${status}`)));
  });
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once("exit", resolve);
  });
}

// The view, started; resolves to {port, send, pid, stop, program}. args: the model driver's
// (port, stale seconds). "stop" and "start" end the view's server and start it again: the
// driver's, or statfeed itself (killed with SIGTERM, started again on the same port).
export async function startDriver(args) {
  if (!process.env.STATFEED) {
    const driver = await commanded(process.env.WEB_DRIVER, args);
    return { port: Number(driver.first.split(" ")[1]), send: driver.send, pid: driver.child.pid,
             stop: () => driver.child.kill("SIGTERM"), program: false };
  }
  const dir = mkdtempSync(`${tmpdir()}/statfeed-web-`);
  const writer = await commanded(process.env.WEB_CAPTURE, [dir]);
  const view = { port: 0, pid: 0, program: true };
  let statfeed = null;
  const start = async () => {
    statfeed = await startStatfeed(dir, view.port);
    view.port = statfeed.port;
    view.pid = statfeed.child.pid;
  };
  view.send = async (verb, ...fields) => {
    if (verb === "stop") {
      statfeed.child.kill("SIGTERM");
      await ended(statfeed.child);
    } else if (verb === "start") {
      await start();
    } else if (verb === "tables") {
      await writer.send("tables", LOCAL_VERSION);
      await start();  // the tables are read at start
    } else if (verb === "cal") {
      if (fields[1] !== LOCAL_VERSION) throw new Error(`the local version is ${LOCAL_VERSION}`);
      await writer.send("cal", fields[0]);
    } else {
      await writer.send(verb, ...fields);
    }
  };
  view.stop = () => {
    if (statfeed) statfeed.child.kill("SIGTERM");
    writer.child.stdin.end();
    rmSync(dir, { recursive: true, force: true });
  };
  return view;
}

// Headless Chromium (CHROMIUM); as root it needs --no-sandbox, and only then.
export function launchBrowser() {
  const root = process.getuid && process.getuid() === 0;
  return puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true,
                            args: [...(root ? ["--no-sandbox"] : []), "--window-size=1280,1000"] });
}
