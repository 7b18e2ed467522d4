// Opens the browser build's library check in Debian's Chromium, on a phone
// (390x844, touch), served by a real pictora-server on a free loopback port:
// the page must report every library working, the large files must come
// compressed with their types, and a reload must take them from the
// browser's cache (the server's access log sees each of them once).
//
//   node library_check.mjs SERVER_BINARY WEB_DIR [SCREENSHOT.png]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchPhone, listeningPort } from "./harness.mjs";

const [serverBinary, webDir, screenshot] = process.argv.slice(2);
const dataDir = mkdtempSync(join(tmpdir(), "pictora-web-"));
const failures = [];
let checks = 0;
const expect = (ok, what) => {
  ++checks;
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
};

const server = spawn(serverBinary, ["--listen", "127.0.0.1:0", "--data-dir", dataDir, "--web-dir", webDir,
                                    "--threads", "1"], { stdio: ["ignore", "pipe", "pipe"] });
const hits = {};
let serverErr = "";
server.stderr.on("data", (chunk) => {
  serverErr += chunk;
  for (const line of chunk.toString().split("\n")) {
    const m = line.match(/"path":"([^"]+)"/);
    if (m) hits[m[1]] = (hits[m[1]] ?? 0) + 1;
  }
});
const port = await listeningPort(server, () => serverErr);

const { browser, context } = await launchPhone();
try {
  const page = await context.newPage();
  page.on("console", (m) => console.log(`page: ${m.text()}`));
  const answers = {};
  page.on("response", (r) => { answers[new URL(r.url()).pathname] = r; });
  const summary = () => page.waitForEvent("console", {
    predicate: (m) => /^library check: \d+ passed, \d+ failed$/.test(m.text()), timeout: 30000,
  });
  const started = Date.now();
  let line = summary();
  await page.goto(`http://127.0.0.1:${port}/play/`);
  let text = (await line).text();
  console.log(`${text} (first load ${Date.now() - started} ms)`);
  expect(/ 0 failed$/.test(text), "every library works in the browser");

  const wasm = answers["/play/library_check.wasm"];
  expect(wasm && (await wasm.allHeaders())["content-type"] === "application/wasm", "wasm served as application/wasm");
  expect(wasm && (await wasm.allHeaders())["content-encoding"] === "gzip", "wasm served gzip-compressed");
  expect(wasm && /[?&]v=[0-9a-f]{16}$/.test(wasm.url()), "wasm asked for by content hash");
  if (screenshot) await page.screenshot({ path: screenshot });

  line = summary();
  await page.reload();
  text = (await line).text();
  expect(/ 0 failed$/.test(text), "every library works after a reload");
  for (const file of ["library_check.js", "library_check.wasm", "library_check.data"]) {
    expect(hits[`/play/${file}`] === 1, `${file} fetched once, then kept by the browser (${hits[`/play/${file}`]})`);
  }
  expect(hits["/play/"] === 2, "the page itself asked again on reload");
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
console.log(`web: ${checks - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
