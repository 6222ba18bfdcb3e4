// What the browser tests and the web benchmark share: the model's driver process, fed one
// command at a time, and a headless Chromium.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

// Starts the driver (WEB_DRIVER) with args; resolves to {port, send, pid, stop}.
export async function startDriver(args) {
  const driver = spawn(process.env.WEB_DRIVER, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: driver.stdout });
  const port = await new Promise((resolve, reject) => {
    lines.once("line", (line) => resolve(Number(line.split(" ")[1])));
    driver.once("exit", (status) => reject(new Error(`the driver ended: ${status}`)));
  });
  // Sends one command (its fields) and waits for the driver's "ok".
  const send = (...fields) => new Promise((resolve, reject) => {
    lines.once("line", (answer) => (answer === "ok" ? resolve() : reject(new Error(answer))));
    driver.stdin.write(fields.join("\t") + "\n");
  });
  return { port, send, pid: driver.pid, stop: () => driver.kill("SIGTERM") };
}

// Headless Chromium (CHROMIUM); as root it needs --no-sandbox, and only then.
export function launchBrowser() {
  const root = process.getuid && process.getuid() === 0;
  return puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true,
                            args: [...(root ? ["--no-sandbox"] : []), "--window-size=1280,1000"] });
}
