// What the browser tests and the budgets benchmark share: a real
// pictora-server on a free loopback port serving the browser build, Debian's
// Chromium as a phone (390x844, touch), and the questions the page answers
// about the game (game/app/web_page.cpp), with taps where things are drawn.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

// Starts the server on a fresh data folder; `stop()` ends it and removes
// the folder, `value(sql)` reads its database.
export async function startServer(serverBinary, contentDir, webDir) {
  const dataDir = mkdtempSync(join(tmpdir(), "pictora-web-"));
  const server = spawn(serverBinary, ["--listen", "127.0.0.1:0", "--data-dir", dataDir, "--content-dir", contentDir,
                                      "--web-dir", webDir, "--threads", "2", "--no-access-log"],
                       { stdio: ["ignore", "pipe", "pipe"] });
  let serverErr = "";
  server.stderr.on("data", (chunk) => { serverErr += chunk; });
  const port = await listeningPort(server, () => serverErr);
  return {
    url: `http://127.0.0.1:${port}/play/`,
    value: (sql) => execFileSync("sqlite3", ["-readonly", join(dataDir, "pictora.db"), sql], { encoding: "utf8" }).trim(),
    stop: () => {
      server.kill();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// The port a starting server names on its standard output; `errors()` gives
// what it wrote to its standard error, for the message if it ends instead.
export function listeningPort(server, errors) {
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/listening on [^:]+:(\d+)/);
      if (m) resolve(Number(m[1]));
    });
    server.on("exit", (code) => reject(new Error(`pictora-server ended (${code}): ${errors()}`)));
    setTimeout(() => reject(new Error("pictora-server did not start")), 10000);
  });
}

export async function launchPhone() {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  return { browser, context };
}

// The object at `path` (with `text`: its first button labelled so), or null.
export const find = (page, path, text = "") => page.evaluate(([p, t]) =>
  typeof Module !== "undefined" && Module.calledRun ? JSON.parse(Module.ccall("pictora_page_find", "string",
                                                                              ["string", "string"], [p, t])) : null,
[path, text]);
export const pref = (page, key) => page.evaluate((k) =>
  JSON.parse(Module.ccall("pictora_page_pref", "string", ["string"], [k])), key);
export const pause = (seconds) => new Promise((r) => setTimeout(r, seconds * 1000));

export async function waitFor(what, limitSeconds, probe) {
  const end = Date.now() + limitSeconds * 1000;
  for (;;) {
    const seen = await probe();
    if (seen) return seen;
    if (Date.now() > end) throw new Error(`waited ${limitSeconds} s for ${what}`);
    await pause(0.1);
  }
}
export const waitActive = (page, path, limit = 15) =>
  waitFor(`${path} to show`, limit, async () => (await find(page, path))?.active);

// A tap where the object is drawn, through the browser's touch events.
export async function tap(page, path, text = "") {
  const target = await waitFor(`${path} ${text} to be tappable`, 10, async () => {
    const found = await find(page, path, text);
    return found?.active ? found : null;
  });
  const box = await page.locator("canvas").boundingBox();
  const x = box.x + (target.x + target.width / 2) * box.width / target.screenWidth;
  const y = box.y + (target.y + target.height / 2) * box.height / target.screenHeight;
  await page.touchscreen.tap(x, y);
}

// Taps the letters of an answer into the row.
export async function typeWord(page, answer) {
  for (const letter of answer.toUpperCase()) {
    await tap(page, "Canvas/PanelGamePlay/Letters", letter);
    await pause(0.3);
  }
}
