// The browser build's budgets, measured in Debian's Chromium on a phone
// (390x844, touch) against a real pictora-server over loopback: the first
// download's compressed size (the page and everything it loads before the
// first frame), the first drawn frame after the page opens, and the work
// time of a frame while the first lesson is on screen. Prints the figures;
// a figure over its budget makes the exit status 1.
//
//   node bench/web/budgets.mjs SERVER_BINARY CONTENT_DIR WEB_DIR
// (after `npm ci --prefix tests/web`; scripts/web.sh makes WEB_DIR.)
import { find, launchPhone, pause, startServer, waitActive } from "../../tests/web/harness.mjs";

const BUDGET_DOWNLOAD_BYTES = 15 * 1000 * 1000;
const BUDGET_FIRST_FRAME_MS = 3000;
const BUDGET_FRAME_MS = 8;

const [serverBinary, contentDir, webDir] = process.argv.slice(2);
const server = await startServer(serverBinary, contentDir, webDir);
const { browser, context } = await launchPhone();
let over = 0;
const report = (what, figure, budget, unit) => {
  const fits = figure <= budget;
  if (!fits) ++over;
  console.log(`${what}: ${figure.toLocaleString("en")} ${unit} (budget ${budget.toLocaleString("en")} ${unit})` +
              (fits ? "" : " OVER"));
};
try {
  const page = await context.newPage();
  const transfers = [];
  page.on("requestfinished", async (request) => {
    const sizes = await request.sizes();
    transfers.push({ path: new URL(request.url()).pathname, bytes: sizes.responseBodySize + sizes.responseHeadersSize });
  });
  await page.goto(server.url);
  await page.waitForFunction(() => typeof Module !== "undefined" && Module.pictoraFrames, null, { timeout: 30000 });
  const firstFrame = await page.evaluate(() => Module.pictoraFrames.first);
  // The pictures of later levels come in a package of their own once the
  // game runs (tools/web/split_assets.mjs).
  const isLater = (t) => t.path.startsWith("/play/pictora-later.");
  await page.waitForFunction(() => Module.pictoraLaterLoaded, null, { timeout: 30000 });
  const first = transfers.filter((t) => t.path.startsWith("/play/") && !isLater(t));
  for (const t of transfers.filter((t) => t.path.startsWith("/play/")))
    console.log(`  ${t.path}: ${t.bytes.toLocaleString("en")} bytes${isLater(t) ? " (after the first frame)" : ""}`);
  report("first download, compressed", first.reduce((sum, t) => sum + t.bytes, 0), BUDGET_DOWNLOAD_BYTES, "bytes");
  report("first frame after the page opened", Math.round(firstFrame), BUDGET_FIRST_FRAME_MS, "ms");

  // Frames of the first lesson, its pictures and letters on screen.
  await waitActive(page, "Canvas/PanelGamePlay", 30);
  await pause(4);
  const before = await page.evaluate(() => Module.pictoraFrames.count);
  await pause(5);
  const { times, ends } = await page.evaluate((from) => {
    const stats = Module.pictoraFrames;
    const n = stats.count - from;
    return { times: stats.times.slice(stats.times.length - n), ends: stats.ends.slice(stats.ends.length - n) };
  }, before);
  const sorted = (list) => [...list].sort((a, b) => a - b);
  const at = (list, q) => list[Math.min(list.length - 1, Math.floor(q * list.length))];
  const work = sorted(times);
  const gaps = sorted(ends.slice(1).map((end, i) => end - ends[i]));
  console.log(`  ${work.length} frames in 5 s: work median ${at(work, 0.5).toFixed(2)} ms, ` +
              `95th percentile ${at(work, 0.95).toFixed(2)} ms, longest ${work[work.length - 1].toFixed(2)} ms; ` +
              `from one frame to the next median ${at(gaps, 0.5).toFixed(1)} ms (the browser's drawing included)`);
  report("frame work, 95th percentile", Number(at(work, 0.95).toFixed(2)), BUDGET_FRAME_MS, "ms");
  if (!(await find(page, "Canvas/PanelGamePlay"))?.active) throw new Error("the lesson left the screen");
} finally {
  await browser.close();
  server.stop();
}
process.exit(over ? 1 : 0);
